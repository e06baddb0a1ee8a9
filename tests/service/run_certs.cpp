#include "service/run_certs.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace quel::service {

namespace {

// One deleter with an overload per OpenSSL type, so Own<T> picks the matching free function at
// compile time.
struct Free {
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
    void operator()(X509 *p) const { X509_free(p); }
    void operator()(BIO *p) const { BIO_free(p); }
    void operator()(X509_EXTENSION *p) const { X509_EXTENSION_free(p); }
};
template <class T> using Own = std::unique_ptr<T, Free>;

Own<EVP_PKEY> newKey() { return Own<EVP_PKEY>(EVP_EC_gen("P-256")); }

bool addExt(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context lets "hash" read the subject's key and "keyid" read the issuer's key id; for a
    // self-signed certificate both are the same object.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    Own<X509_EXTENSION> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

Own<X509> newCert(EVP_PKEY *key, const char *cn, X509 *issuer, EVP_PKEY *issuerKey, bool isCa)
{
    Own<X509> cert(X509_new());
    if (!cert) return nullptr;
    // The field counts from zero, so 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear, the DER integer needs no extra leading zero byte and stays within 16
    // bytes.
    serial[0] &= 0x7f;
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Starting an hour ago lets a client whose clock runs slightly behind accept the certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(cn), -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509 *iss = issuer ? issuer : cert.get();
    bool ok = true;
    if (isCa) {
        ok = ok && addExt(cert.get(), iss, NID_basic_constraints, "critical,CA:TRUE");
        ok = ok && addExt(cert.get(), iss, NID_key_usage, "critical,keyCertSign,cRLSign");
        // The leaf's "keyid" extension is copied from this one, so a CA without it could not issue
        // the leaf below.
        ok = ok && addExt(cert.get(), iss, NID_subject_key_identifier, "hash");
    } else {
        ok = ok && addExt(cert.get(), iss, NID_basic_constraints, "critical,CA:FALSE");
        ok = ok && addExt(cert.get(), iss, NID_key_usage, "critical,digitalSignature");
        ok = ok && addExt(cert.get(), iss, NID_ext_key_usage, "serverAuth");
        ok = ok && addExt(cert.get(), iss, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        ok = ok && addExt(cert.get(), iss, NID_authority_key_identifier, "keyid");
    }
    // Signing comes last because the signature covers the names, dates, key and extensions set
    // above.
    if (!ok || X509_sign(cert.get(), issuerKey, EVP_sha256()) <= 0) return nullptr;
    return cert;
}

QByteArray certPem(X509 *cert)
{
    Own<BIO> bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), cert);
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    // The data still belongs to the BIO, so it is copied into the QByteArray before the BIO is
    // freed.
    return QByteArray(data, int(n));
}

QByteArray keyPem(EVP_PKEY *key)
{
    Own<BIO> bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(n));
}

} // namespace

RunCertificates makeRunCertificates()
{
    RunCertificates out;
    Own<EVP_PKEY> caKey = newKey();
    Own<EVP_PKEY> leafKey = newKey();
    // An early return leaves ok false, which is how callers learn of a failure.
    if (!caKey || !leafKey) return out;
    Own<X509> ca = newCert(caKey.get(), "Quelmo local service CA", nullptr, caKey.get(), true);
    if (!ca) return out;
    Own<X509> leaf = newCert(leafKey.get(), "127.0.0.1", ca.get(), caKey.get(), false);
    if (!leaf) return out;
    out.caPem = certPem(ca.get());
    out.ca = QSslCertificate(out.caPem, QSsl::Pem);
    out.leaf = QSslCertificate(certPem(leaf.get()), QSsl::Pem);
    out.leafKey = QSslKey(keyPem(leafKey.get()), QSsl::Ec, QSsl::Pem);
    out.ok = !out.ca.isNull() && !out.leaf.isNull() && !out.leafKey.isNull();
    return out;
}

} // namespace quel::service
