/*
 * Renders a widget tree off screen into a premultiplied ARGB image for screenshots and pixel
 * checks. create sizes the image at the logical size times the theme's ui_scale and clears it to
 * black. sync, layout, draw and draw_overlay then run the same steps a window frame runs, with a
 * clock value the caller can pin through set_now. The result can be read back pixel by pixel or
 * written out as PNG.
 */
#include "kavo_ui/shot_frame.hpp"

#include "backend/gui_app.hpp"
#include "backend/qt_painter.hpp"

#include <QImage>
#include <QImageWriter>

namespace kavo_ui {

struct ShotFrame::Impl {
    Size size;
    Theme theme;
    QImage image;
    // Defaults to the creation time; set_now replaces it, so sync passes the same time to the
    // widgets on every run.
    Clock::time_point now = Clock::now();
};

ShotFrame::ShotFrame(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
ShotFrame::ShotFrame(ShotFrame&&) noexcept = default;
ShotFrame& ShotFrame::operator=(ShotFrame&&) noexcept = default;
ShotFrame::~ShotFrame() = default;

ShotFrame ShotFrame::create(Size size, const Theme& theme)
{
    backend::ensure_gui();
    auto impl = std::make_unique<Impl>();
    impl->size = size;
    impl->theme = theme;
    // Example: a 400×300 size at ui_scale 2 gives an 800×600 image; fractional products are
    // truncated by the int casts.
    impl->image = QImage(int(size.width * theme.ui_scale), int(size.height * theme.ui_scale), QImage::Format_ARGB32_Premultiplied);
    impl->image.fill(Qt::black);
    return ShotFrame(std::move(impl));
}

Size ShotFrame::size() const { return m_impl->size; }
const Theme& ShotFrame::theme() const { return m_impl->theme; }
void ShotFrame::set_now(Clock::time_point now) { m_impl->now = now; }

void ShotFrame::sync(Widget& root) { root.sync(FrameContext{m_impl->now, m_impl->theme}); }

void ShotFrame::layout(Widget& root)
{
    // Lays out in device pixels, matching the image size, not in logical units.
    root.layout(Rect{0, 0, m_impl->size.width * m_impl->theme.ui_scale, m_impl->size.height * m_impl->theme.ui_scale},
                m_impl->theme);
}

void ShotFrame::draw(Widget& root)
{
    // As in the window: widgets that asked for a layout since the last frame get it first.
    lay_out_invalidated(root, m_impl->theme);
    QPainter qp(&m_impl->image);
    // The overlay layer is left out here (false); draw_overlay paints it separately onto the same
    // image.
    backend::paint_root(qp, root, m_impl->theme, {float(m_impl->image.width()), float(m_impl->image.height())}, false);
}

void ShotFrame::draw_overlay(Widget& root)
{
    lay_out_invalidated(root, m_impl->theme);
    QPainter qp(&m_impl->image);
    Rect bounds{0, 0, float(m_impl->image.width()), float(m_impl->image.height())};
    backend::QtPainter painter(qp, bounds);
    root.draw_overlay(painter, m_impl->theme);
}

std::expected<std::filesystem::path, std::string> ShotFrame::write_png(const std::filesystem::path& path) const
{
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    if (ec)
        return std::unexpected("cannot resolve " + path.string() + ": " + ec.message());
    if (absolute.has_parent_path())
        std::filesystem::create_directories(absolute.parent_path(), ec);
    QImageWriter writer(QString::fromStdString(absolute.string()), "png");
    if (!writer.write(m_impl->image))
        return std::unexpected("cannot write " + absolute.string() + ": " + writer.errorString().toStdString());
    return absolute.lexically_normal();
}

uint32_t ShotFrame::pixel(int x, int y) const
{
    // Coordinates outside the image give 0 without touching the image.
    if (x < 0 || y < 0 || x >= m_impl->image.width() || y >= m_impl->image.height())
        return 0;
    return m_impl->image.pixel(x, y);
}

}
