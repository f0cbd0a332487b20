/*
 * Renders test drawings through the real painter into a 240×120 ShotFrame and checks pixel
 * colours, both for images scaled to fit inside a square and for link emblems on icons. render
 * wraps a drawing callback in a Canvas widget, lays it out and draws it. bands makes images whose
 * left, middle and right thirds are red, green and blue, so a pixel's colour tells which part of
 * the image landed there.
 */
#include "kavo_ui/icons.hpp"
#include "kavo_ui/shot_frame.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace kavo_ui;

namespace {

// A widget that draws whatever the test hands it, rendered through the real painter.
class Canvas final : public Widget {
public:
    std::function<void(Painter&)> paint;
    // paint must be set before drawing, because calling an empty std::function throws.
    void draw_contents(Painter& p, const Theme&) override { paint(p); }
};

// Masks off alpha, leaving 0xRRGGBB to compare with rgb_of.
uint32_t rgb_at(ShotFrame& frame, Point p) { return frame.pixel(int(p.x), int(p.y)) & 0xffffff; }
uint32_t rgb_of(Color c) { return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b; }

ShotFrame render(const std::function<void(Painter&)>& paint)
{
    Canvas canvas;
    canvas.paint = paint;
    auto frame = ShotFrame::create({240, 120}, shot_theme());
    frame.layout(canvas);
    frame.draw(canvas);
    return frame;
}

// Three vertical bands, red, green and blue, so a test can tell which part of the image shows.
Image bands(int width, int height)
{
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    // Uses integer thirds: for width 300, x below 100 is red, below 200 green, and the rest blue.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[size_t(y) * size_t(width) + size_t(x)] = x * 3 < width ? 0xffff0000 : x * 3 < 2 * width ? 0xff00ff00 : 0xff0000ff;
    return Image::from_argb32(width, height, std::move(pixels));
}

}

TEST(Painter, ContainShowsTheWholeImageCentredAndLeavesTheRestOfTheSquare)
{
    const Rect wide_square = Rect::from_xywh(10, 10, 90, 90);
    const Rect tall_square = Rect::from_xywh(130, 10, 90, 90);
    auto frame = render([&](Painter& p) {
        p.draw_image_contain(wide_square, bands(300, 100), 6);
        p.draw_image_contain(tall_square, bands(50, 100), 6);
    });
    uint32_t background = rgb_of(shot_theme().window_background);

    // 300×100 in 90×90: 90×30, from y 40 to 70. Cover would show only the green middle.
    EXPECT_EQ(rgb_at(frame, {55, 20}), background) << "nothing above a wide picture";
    EXPECT_EQ(rgb_at(frame, {55, 90}), background) << "nothing below it";
    EXPECT_EQ(rgb_at(frame, {15, 55}), 0xff0000u) << "its left edge is there";
    EXPECT_EQ(rgb_at(frame, {55, 55}), 0x00ff00u);
    EXPECT_EQ(rgb_at(frame, {95, 55}), 0x0000ffu) << "and its right edge";
    // (10, 40) is exactly the top-left corner of the drawn 90×30 image.
    EXPECT_EQ(rgb_at(frame, {10, 40}), background) << "the corners are rounded";

    // 50×100 in 90×90: 45×90, from x 152.5 to 197.5.
    EXPECT_EQ(rgb_at(frame, {140, 55}), background) << "nothing beside a tall picture";
    EXPECT_EQ(rgb_at(frame, {210, 55}), background);
    // In this image, red spans 152.5 to 167.5 and blue 182.5 to 197.5, each a third of 45.
    EXPECT_EQ(rgb_at(frame, {156, 55}), 0xff0000u);
    EXPECT_EQ(rgb_at(frame, {194, 55}), 0x0000ffu);
    EXPECT_EQ(rgb_at(frame, {175, 13}), 0x00ff00u) << "full height";
}

TEST(Icons, LinkEmblemsSitOnTheLowerLeftCornerAndTellBrokenLinksApart)
{
    for (float side : {18.0f, 60.0f}) {
        SCOPED_TRACE(side);
        Rect e = link_emblem_rect(Rect::from_xywh(0, 0, side, side));
        EXPECT_EQ(e.left, 0);
        EXPECT_EQ(e.bottom, side);
        // At side 18 both bounds are 9, so the emblem is exactly 9 wide.
        EXPECT_GE(e.width(), std::min(9.0f, side / 2)) << "readable at list size";
        EXPECT_LE(e.width(), side / 2);
    }

    const Rect link_icon = Rect::from_xywh(10, 10, 90, 90);
    const Rect broken_icon = Rect::from_xywh(130, 10, 90, 90);
    auto frame = render([&](Painter& p) {
        draw_link_emblem(p, LinkEmblem::Link, link_icon);
        draw_link_emblem(p, LinkEmblem::Broken, broken_icon);
    });
    uint32_t background = rgb_of(shot_theme().window_background);
    // A point of each disc that neither mark crosses.
    auto disc_point = [](const Rect& icon) {
        Rect e = link_emblem_rect(icon);
        // Takes the horizontal centre of the emblem, 82% of the way down it.
        return Point{e.left + e.width() * 0.5f, e.top + e.height() * 0.82f};
    };
    uint32_t link = rgb_at(frame, disc_point(link_icon));
    uint32_t broken = rgb_at(frame, disc_point(broken_icon));
    EXPECT_NE(link, background);
    EXPECT_NE(broken, background);
    EXPECT_NE(link, broken) << "a broken link looks different";
    // The icon's upper-right corner lies outside the emblem and keeps the background colour.
    EXPECT_EQ(rgb_at(frame, {link_icon.right - 5, link_icon.top + 5}), background) << "the icon itself stays visible";
}
