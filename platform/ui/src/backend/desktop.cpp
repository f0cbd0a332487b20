/*
 * Bridges the program to the desktop through the Qt GUI application: clipboard text, files offered
 * to and taken from other programs, and the double-click interval. Each function first checks that
 * a QGuiApplication exists and returns a failure value or a default when none does, so headless
 * runs can call them. Files are published in two formats plus newline-joined text, and are read
 * back only from another program's clipboard.
 */
#include "kavo_ui/desktop.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStyleHints>

namespace kavo_ui {

bool clipboard_copy(std::string_view text)
{
    // qobject_cast yields null when there is no core instance or it is not a GUI application, and
    // only a GUI application has a clipboard.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || !QGuiApplication::clipboard())
        return false;
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    return true;
}

std::optional<std::string> clipboard_paste_text()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || !QGuiApplication::clipboard())
        return std::nullopt;
    QString text = QGuiApplication::clipboard()->text();
    // An empty clipboard and one holding no text both give nothing; toStdString yields UTF-8.
    if (text.isEmpty())
        return std::nullopt;
    return text.toStdString();
}

namespace {

constexpr const char* k_copied_files = "x-special/gnome-copied-files";
constexpr const char* k_uri_list = "text/uri-list";

QClipboard* system_clipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

QByteArray bytes_of(const std::string& text) { return QByteArray(text.data(), qsizetype(text.size())); }

}

bool clipboard_set_files(bool cut, const std::vector<std::filesystem::path>& paths)
{
    QClipboard* clipboard = system_clipboard();
    if (!clipboard)
        return false;
    // An empty list clears the clipboard rather than publishing empty formats, and counts as
    // success.
    if (paths.empty()) {
        clipboard->clear();
        return true;
    }
    // setMimeData hands this object to the clipboard, which owns it from then on.
    auto* data = new QMimeData;
    data->setData(k_copied_files, bytes_of(kavo_services::encode_copied_files(cut, paths)));
    data->setData(k_uri_list, bytes_of(kavo_services::encode_uri_list(paths)));
    std::string text;
    // Paths are joined by newlines with no trailing one, so /a and /b give "/a\n/b".
    for (const auto& path : paths)
        text += (text.empty() ? "" : "\n") + path.native();
    data->setText(QString::fromLocal8Bit(text.data(), qsizetype(text.size())));
    clipboard->setMimeData(data);
    return true;
}

std::optional<kavo_services::HandedFiles> clipboard_foreign_files()
{
    QClipboard* clipboard = system_clipboard();
    // While this process owns the clipboard nothing is returned, so only another program's files
    // count as foreign.
    if (!clipboard || clipboard->ownsClipboard())
        return std::nullopt;
    const QMimeData* data = clipboard->mimeData();
    if (!data)
        return std::nullopt;
    // The copied-files format is preferred; when it is present but does not decode, the URI list
    // is tried.
    if (data->hasFormat(k_copied_files)) {
        QByteArray bytes = data->data(k_copied_files);
        if (auto files = kavo_services::decode_copied_files(std::string_view(bytes.constData(), size_t(bytes.size()))))
            return files;
    }
    if (data->hasFormat(k_uri_list)) {
        QByteArray bytes = data->data(k_uri_list);
        return kavo_services::decode_uri_list(std::string_view(bytes.constData(), size_t(bytes.size())));
    }
    return std::nullopt;
}

bool clipboard_offers_foreign_files()
{
    QClipboard* clipboard = system_clipboard();
    if (!clipboard || clipboard->ownsClipboard())
        return false;
    const QMimeData* data = clipboard->mimeData();
    return data && (data->hasFormat(k_copied_files) || data->hasFormat(k_uri_list));
}

std::chrono::milliseconds multi_click_interval()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    // Fallback interval when there is no GUI application to ask.
    return std::chrono::milliseconds(400);
}

}
