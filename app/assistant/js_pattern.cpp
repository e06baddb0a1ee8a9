#include "assistant/js_pattern.h"
#include "assistant/rx.h"

#include "core/service_pattern.h"

#include <QCoreApplication>
#include <QHash>
#include <QJSEngine>
#include <QJSValue>

namespace quel::assistant {
namespace {

struct Engine {
    QJSEngine js;
    QJSValue compile;
    QHash<QString, QJSValue> cache; // pattern -> RegExp, or undefined when invalid

    Engine()
    {
        compile = js.evaluate(QStringLiteral(
            "(function (p) { try { return new RegExp('^(?:' + p + ')$'); } catch (e) { return undefined; } })"));
    }
};

Engine *current = nullptr;

// The engine lives until the application object goes, and is freed with it, so that
// nothing of it runs later and nothing of it is left behind.
void release()
{
    delete current;
    current = nullptr;
}

Engine &engine()
{
    if (!current) {
        current = new Engine;
        if (QCoreApplication::instance()) qAddPostRoutine(release);
    }
    return *current;
}

// Qt 6.4's JavaScript engine refuses look-behind, which ECMAScript has: such a
// pattern is tried as PCRE2 (anchored; \s spelled out as JavaScript means it, no
// Unicode properties, so \w, \d and \b stay ASCII) before it is ignored.
std::optional<bool> pcreFullMatch(const QString &pattern, const QString &value)
{
    static QHash<QString, QRegularExpression> cache;
    auto it = cache.constFind(pattern);
    if (it == cache.constEnd()) {
        if (cache.size() > 256) cache.clear();
        QRegularExpression re = js(pattern);
        re.setPattern(QRegularExpression::anchoredPattern(re.pattern()));
        it = cache.insert(pattern, re);
    }
    if (!it->isValid()) return std::nullopt;
    const QRegularExpressionMatch m = it->match(value);
    if (!m.isValid()) return std::nullopt; // a match limit reached
    return m.hasMatch();
}

} // namespace

std::optional<bool> jsFullMatch(const QString &pattern, const QString &value)
{
    // Checked before either engine sees it: some patterns crash or hang them for good.
    if (!patternFitToCompile(pattern)) return std::nullopt;
    Engine &e = engine();
    auto it = e.cache.constFind(pattern);
    if (it == e.cache.constEnd()) {
        QJSValue re = e.compile.call({QJSValue(pattern)});
        if (re.isError()) re = QJSValue();
        if (e.cache.size() > 256) e.cache.clear();
        it = e.cache.insert(pattern, re);
    }
    QJSValue re = *it;
    if (!re.isObject()) return pcreFullMatch(pattern, value);
    const QJSValue r = re.property(QStringLiteral("test")).callWithInstance(re, {QJSValue(value)});
    if (r.isError() || !r.isBool()) return std::nullopt;
    return r.toBool();
}

} // namespace quel::assistant
