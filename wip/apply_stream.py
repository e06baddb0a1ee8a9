p='/work/wt/i41/app/core/api_private.h'
s=open(p).read()
s=s.replace('''        std::optional<QByteArray> body;
        QByteArray type;''','''        std::optional<QByteArray> body;
        // A file streamed as the body, read as it is sent (never held whole).
        QString bodyFile;
        QByteArray type;''')
open(p,'w').write(s)
p='/work/wt/i41/app/core/api.cpp'
s=open(p).read()
old='''    if (r.body) {
        req.setRawHeader("content-type", r.type);
        req.setHeader(QNetworkRequest::ContentLengthHeader, r.body->size());
    }

    QNetworkReply *reply = r.body ? api->http_->sendCustomRequest(req, r.method, *r.body)
                                  : api->http_->sendCustomRequest(req, r.method);'''
new='''    if (r.body) {
        req.setRawHeader("content-type", r.type);
        req.setHeader(QNetworkRequest::ContentLengthHeader, r.body->size());
    }

    QNetworkReply *reply = nullptr;
    if (!r.bodyFile.isEmpty()) {
        auto file = std::make_unique<QFile>(r.bodyFile);
        if (!file->open(QIODevice::ReadOnly)) throw ApiError(0, texts::fileGone);
        req.setRawHeader("content-type", r.type);
        req.setHeader(QNetworkRequest::ContentLengthHeader, file->size());
        reply = api->http_->sendCustomRequest(req, r.method, file.get());
        // The file is read while the request is sent, and goes with the reply.
        file.release()->setParent(reply);
    } else {
        reply = r.body ? api->http_->sendCustomRequest(req, r.method, *r.body)
                       : api->http_->sendCustomRequest(req, r.method);
    }'''
assert old in s
s=s.replace(old,new)
if '#include <QFile>' not in s:
    s=s.replace('#include "core/api_private.h"\n','#include "core/api_private.h"\n\n#include <QFile>\n',1)
open(p,'w').write(s)
