/*
 * Owns the process-wide Qt GUI application and caches fonts and their metrics per text style.
 * ensure_gui creates the application once, falling back to the offscreen platform when no display
 * is named. font_for and metrics_for call it, so text can be measured without a window.
 * shutdown_gui clears the caches before deleting the application.
 */
#include "backend/gui_app.hpp"

#include <QFontMetricsF>

#include <cstdlib>
#include <memory>
#include <unordered_map>

namespace kavo_ui::backend {

namespace {

bool env_set(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v;
}

// Qt needs argc and argv to stay valid for the application's whole life, so the fallback arguments
// are static.
int g_argc = 1;
char g_arg0[] = "kavo-ui";
char* g_argv[] = {g_arg0, nullptr};
// Never destroyed by a static destructor: Qt's own statics may already be gone by then, so the
// application ends either through shutdown_gui() or with the process.
QGuiApplication* g_app = nullptr;
std::unordered_map<uint64_t, QFont>* g_fonts = nullptr;
std::unordered_map<uint64_t, QFontMetricsF>* g_metrics = nullptr;

// Packs the rounded pixel size from bit 16 up, the family into bits 8 to 15 and the weight below;
// sizes 13.5 and 14.2 both round to 14 and share a key.
uint64_t style_key(const TextStyle& style)
{
    int pixels = std::max(1, int(style.size + 0.5f));
    return uint64_t(pixels) << 16 | uint64_t(style.family) << 8 | uint64_t(style.weight);
}

}

bool display_available() { return env_set("QT_QPA_PLATFORM") || env_set("DISPLAY") || env_set("WAYLAND_DISPLAY"); }

QGuiApplication& ensure_gui(int* argc, char** argv)
{
    // An application created elsewhere is reused; g_app then stays null, so shutdown_gui does not
    // delete it.
    if (auto* existing = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return *existing;
    if (!display_available())
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The offscreen platform has no font database plugin of its own choice; fontconfig is
    // what it uses, and Inter is found through it.
    if (argc && argv)
        g_app = new QGuiApplication(*argc, argv);
    else
        g_app = new QGuiApplication(g_argc, g_argv);
    QGuiApplication::setQuitOnLastWindowClosed(true);
    return *g_app;
}

void shutdown_gui()
{
    // The caches are cleared while the application still exists.
    delete g_metrics;
    g_metrics = nullptr;
    delete g_fonts;
    g_fonts = nullptr;
    delete g_app;
    g_app = nullptr;
}

const QFont& font_for(const TextStyle& style)
{
    ensure_gui();
    if (!g_fonts)
        g_fonts = new std::unordered_map<uint64_t, QFont>;
    // Sizes round to whole pixels with a floor of 1, so 0.2 gives 1.
    int pixels = std::max(1, int(style.size + 0.5f));
    uint64_t key = style_key(style);
    auto it = g_fonts->find(key);
    if (it != g_fonts->end())
        return it->second;
    QFont font;
    if (style.family == FontFamily::Mono) {
        font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
        font.setStyleHint(QFont::Monospace);
    } else {
        font.setFamilies({QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")});
    }
    font.setPixelSize(pixels);
    switch (style.weight) {
    case FontWeight::Regular: font.setWeight(QFont::Normal); break;
    case FontWeight::Medium: font.setWeight(QFont::Medium); break;
    case FontWeight::Semibold: font.setWeight(QFont::DemiBold); break;
    case FontWeight::Bold: font.setWeight(QFont::Bold); break;
    }
    font.setHintingPreference(QFont::PreferNoHinting);
    // unordered_map keeps element references valid across rehashing, so the returned reference
    // holds until shutdown_gui deletes the cache.
    return g_fonts->emplace(key, font).first->second;
}

const QFontMetricsF& metrics_for(const TextStyle& style)
{
    const QFont& font = font_for(style);
    if (!g_metrics)
        g_metrics = new std::unordered_map<uint64_t, QFontMetricsF>;
    uint64_t key = style_key(style);
    auto it = g_metrics->find(key);
    if (it == g_metrics->end())
        it = g_metrics->emplace(key, QFontMetricsF(font)).first;
    return it->second;
}

}
