#include "assistant/js_pattern.h"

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

} // namespace

std::optional<bool> jsFullMatch(const QString &pattern, const QString &value)
{
    // Checked before the engine sees it: some patterns crash or hang it for good.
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
    if (!re.isObject()) return std::nullopt;
    const QJSValue r = re.property(QStringLiteral("test")).callWithInstance(re, {QJSValue(value)});
    if (r.isError() || !r.isBool()) return std::nullopt;
    return r.toBool();
}

} // namespace quel::assistant
