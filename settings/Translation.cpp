/*
 * Looks texts up in an English catalogue loaded on first need; whatever it cannot supply comes
 * back as the source text.
 */
#include "settings/Translation.h"

#include "platform/Language.h"

#include <QTranslator>

#include <memory>
#include <mutex>

namespace prismara {

namespace {

// Loaded at the first English text and kept for the life of the process.
const QTranslator* EnglishCatalogue()
{
    static std::once_flag once;
    static std::unique_ptr<QTranslator> catalogue;
    // A failed load also counts as the one run: the pointer stays null and no later call tries
    // again.
    std::call_once(once, [] {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(QStringLiteral(":/i18n/prismara_en.qm")))
            catalogue = std::move(translator);
    });
    return catalogue.get();
}

} // namespace

QString Translated(const char* context, const char* source)
{
    if (ShownLanguage() == Language::English) {
        if (const QTranslator* catalogue = EnglishCatalogue()) {
            const QString text = catalogue->translate(context, source);
            // A null string means the catalogue has no entry for this context and source.
            if (!text.isNull())
                return text;
        }
    }
    return QString::fromUtf8(source);
}

bool CatalogueLoaded()
{
    // For Japanese the test stops early, so asking loads nothing; otherwise it may trigger the
    // load.
    return ShownLanguage() == Language::Japanese || EnglishCatalogue() != nullptr;
}

} // namespace prismara
