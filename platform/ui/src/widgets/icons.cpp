/*
 * Chooses icons for files and folders and draws them as vector shapes on a Painter, each scaled
 * from its bounding rect. icon_for_path maps a folder flag or a MIME type to an Icon. draw_icon
 * fits the icon into a centred square and then draws one of three things: a filled folder, a
 * filled page for file kinds at 14 units or more, or a stroked outline built from fractional
 * points. Folder variants call back into draw_icon to draw a smaller glyph on the folder body. The
 * link emblem helpers place a small disc badge over the icon's lower-left corner, so the emblem is
 * drawn after the icon, using the same rect.
 */
#include "kavo_ui/icons.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace kavo_ui {

namespace {

// Taking a substring of the prefix's length also works when s is shorter than the prefix, because
// substr clamps the count.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// The tests run in order and the first match wins, and most of them are substring tests. For
// example, "application/x-tar" is caught by the archive test, "text/csv" becomes a spreadsheet
// before the generic "text/" test, and an empty or unknown type falls through to Icon::File.
Icon file_icon_for_mime(std::string_view mime)
{
    if (mime == "application/pdf")
        return Icon::FilePdf;
    if (starts_with(mime, "image/"))
        return Icon::FileImage;
    if (starts_with(mime, "audio/"))
        return Icon::FileAudio;
    if (starts_with(mime, "video/"))
        return Icon::FileVideo;
    if (contains(mime, "zip") || contains(mime, "tar") || contains(mime, "compressed") || mime == "application/gzip"
        || contains(mime, "x-7z") || contains(mime, "x-rar") || contains(mime, "x-xz") || contains(mime, "x-bzip"))
        return Icon::FileArchive;
    if (contains(mime, "spreadsheet") || contains(mime, "ms-excel") || mime == "text/csv")
        return Icon::FileSpreadsheet;
    if (contains(mime, "presentation") || contains(mime, "powerpoint"))
        return Icon::FilePresentation;
    if (contains(mime, "wordprocessing") || contains(mime, "msword") || contains(mime, "opendocument.text")
        || mime == "application/rtf" || mime == "application/epub+zip")
        return Icon::FileDocument;
    if (mime == "application/json" || mime == "application/xml" || mime == "text/x-c" || mime == "text/x-c++src"
        || contains(mime, "script") || contains(mime, "x-python") || contains(mime, "x-rust") || contains(mime, "x-csrc")
        || contains(mime, "x-chdr") || contains(mime, "x-java") || mime == "text/html" || mime == "text/css"
        || mime == "application/x-shellscript")
        return Icon::FileCode;
    if (starts_with(mime, "text/"))
        return Icon::FileText;
    return Icon::File;
}

// A tinted band that tells file kinds apart at a glance.
Color file_tint(Icon icon)
{
    // Only file kinds have their own tint. Icon::File and every other icon get the neutral
    // default, which also colours small page outlines.
    switch (icon) {
    case Icon::FileText: return Color::rgb(0x9aa3b5);
    case Icon::FileImage: return Color::rgb(0x3fb68b);
    case Icon::FileAudio: return Color::rgb(0xe0719a);
    case Icon::FileVideo: return Color::rgb(0xa070e8);
    case Icon::FileArchive: return Color::rgb(0xd9a441);
    case Icon::FileDocument: return Color::rgb(0x4f8cff);
    case Icon::FileSpreadsheet: return Color::rgb(0x34a853);
    case Icon::FilePresentation: return Color::rgb(0xf08a3c);
    case Icon::FileCode: return Color::rgb(0x5fc4d6);
    case Icon::FilePdf: return Color::rgb(0xe5534b);
    default: return Color::rgb(0x7d8494);
    }
}

// Maps fractions of the rect to a point, so (0.5, 0.5) is the centre and (0, 0) the top-left
// corner.
Point at(const Rect& r, float fx, float fy) { return {r.left + r.width() * fx, r.top + r.height() * fy}; }

void draw_folder(Painter& p, const Rect& r, Color body, Color glyph_ink, std::optional<Icon> glyph);

// The glyph square is sized from the width alone, which works because draw_icon only passes
// squares from centred_square. A 48-unit folder gets a 15.36-unit glyph and so a full page for
// file glyphs. A 32-unit folder gets 10.24 units, below the 14-unit cutoff, so the glyph becomes a
// tinted outline and ink is not used.
void draw_glyph_on_folder(Painter& p, Icon glyph, const Rect& r, Color ink)
{
    Rect g = Rect::from_xywh(r.left + r.width() * 0.34f, r.top + r.height() * 0.42f, r.width() * 0.32f, r.width() * 0.32f);
    // This recursion stays shallow, because no glyph passed here is itself a folder icon.
    draw_icon(p, glyph, g, ink);
}

void draw_folder(Painter& p, const Rect& r, Color body, Color glyph_ink, std::optional<Icon> glyph)
{
    // The back panel is drawn first and carries the tab at the top-left. The front panel then
    // covers its lower part, so only the tab and a thin strip stay visible.
    Path back;
    back.move_to(at(r, 0.06f, 0.22f))
        .line_to(at(r, 0.38f, 0.22f))
        .line_to(at(r, 0.46f, 0.30f))
        .line_to(at(r, 0.94f, 0.30f))
        .line_to(at(r, 0.94f, 0.84f))
        .line_to(at(r, 0.06f, 0.84f))
        .close();
    // Each colour channel is scaled to three quarters and alpha is kept, so a channel of 200
    // becomes 150.
    Color darker{uint8_t(body.r * 0.75f), uint8_t(body.g * 0.75f), uint8_t(body.b * 0.75f), body.a};
    p.fill_path(back, darker);
    Path front;
    front.add_rounded_rect({r.left + r.width() * 0.06f, r.top + r.height() * 0.36f, r.right - r.width() * 0.06f,
                            r.top + r.height() * 0.84f},
                           r.width() * 0.05f);
    p.fill_path(front, body);
    if (glyph)
        draw_glyph_on_folder(p, *glyph, r, glyph_ink);
}

void draw_file(Painter& p, const Rect& r, Icon kind)
{
    // The fold size comes from the full rect's width, and the same value is used for both sides of
    // the cut corner, so the corner is a right isosceles triangle.
    float fold = r.width() * 0.22f;
    // The page is inset 18% on each side and 8% at top and bottom, so a 40-unit square gives a
    // page about 25.6 wide and 33.6 tall.
    Rect page{r.left + r.width() * 0.18f, r.top + r.height() * 0.08f, r.right - r.width() * 0.18f,
              r.bottom - r.height() * 0.08f};
    Path body;
    body.move_to({page.left, page.top})
        .line_to({page.right - fold, page.top})
        .line_to({page.right, page.top + fold})
        .line_to({page.right, page.bottom})
        .line_to({page.left, page.bottom})
        .close();
    p.fill_path(body, Color::rgb(0xe8ebf0));
    Path corner;
    // The darker triangle fills the cut-off corner to suggest a folded flap.
    corner.move_to({page.right - fold, page.top}).line_to({page.right - fold, page.top + fold}).line_to({page.right, page.top + fold}).close();
    p.fill_path(corner, Color::rgb(0xb9bfca));
    Color tint = file_tint(kind);
    // The bottom 30% of the page is filled with the kind's tint, which is what tells one file kind
    // from another.
    Rect band{page.left, page.bottom - page.height() * 0.30f, page.right, page.bottom};
    p.fill_rect(band, tint);
    // Text lines hint at content for text-like kinds.
    float lh = std::max(1.0f, page.height() * 0.04f);
    // Three lines are drawn at 30%, 41% and 52% of the page height. The first two end 16% in from
    // the right edge, and the last ends 40% in, so it looks like a short final line.
    for (int i = 0; i < 3; ++i) {
        float y = page.top + page.height() * (0.30f + 0.11f * float(i));
        p.fill_rect({page.left + page.width() * 0.16f, y, page.right - page.width() * (i == 2 ? 0.4f : 0.16f), y + lh},
                    Color::rgb(0xc3c8d2));
    }
}

// The stroke width is 9% of the icon size with a floor of 1.2, so a 24-unit icon gets 2.16 and a
// 10-unit icon gets 1.2.
void stroke(Painter& p, const Path& path, Color ink, const Rect& r) { p.stroke_path(path, ink, std::max(1.2f, r.width() * 0.09f)); }

// For 40×24 bounds this returns a 24×24 square whose left edge sits 8 units in from the bounds'
// left edge.
Rect centred_square(const Rect& bounds)
{
    float s = std::min(bounds.width(), bounds.height());
    return Rect::from_xywh(bounds.center().x - s / 2, bounds.center().y - s / 2, s, s);
}

}

// The MIME type is ignored for folders. Only a path that compares equal to "/" gets the root icon.
Icon icon_for_path(const std::filesystem::path& path, bool is_folder, std::string_view mime_type)
{
    if (is_folder) {
        if (path == "/")
            return Icon::Root;
        return Icon::Folder;
    }
    return file_icon_for_mime(mime_type);
}

void draw_icon(Painter& p, Icon icon, const Rect& bounds, Color ink)
{
    // Every shape below is built from r and s, so icons stay square and centred whatever the
    // bounds' aspect ratio.
    Rect r = centred_square(bounds);
    float s = r.width();
    const Color folder = Color::rgb(0x5b9cf5);
    const Color on_folder = Color::rgb(0x1d3f73);
    // This first switch returns for folders and for file kinds that are large enough. Small file
    // kinds and all other icons leave it through break and are handled by the stroked-path switch
    // below.
    switch (icon) {
    case Icon::Folder: return draw_folder(p, r, folder, on_folder, std::nullopt);
    case Icon::Documents: return draw_folder(p, r, folder, on_folder, Icon::FileText);
    // The Downloads folder reuses the Up arrow as its glyph.
    case Icon::Downloads: return draw_folder(p, r, folder, on_folder, Icon::Up);
    case Icon::Pictures: return draw_folder(p, r, folder, on_folder, Icon::FileImage);
    case Icon::Music: return draw_folder(p, r, folder, on_folder, Icon::FileAudio);
    case Icon::Videos: return draw_folder(p, r, folder, on_folder, Icon::FileVideo);
    case Icon::Workspace: return draw_folder(p, r, Color::rgb(0x3fb68b), Color::rgb(0x124634), Icon::Refresh);
    case Icon::File:
    case Icon::FileText:
    case Icon::FileImage:
    case Icon::FileAudio:
    case Icon::FileVideo:
    case Icon::FileArchive:
    case Icon::FileDocument:
    case Icon::FileSpreadsheet:
    case Icon::FilePresentation:
    case Icon::FileCode:
    case Icon::FilePdf:
        // Below 14 units the detailed page would be too small to read, so these kinds fall through
        // to the tinted outline in the default case.
        if (s >= 14) {
            draw_file(p, r, icon);
            return;
        }
        break;
    default: break;
    }

    Path path;
    switch (icon) {
    case Icon::Home:
        // The path has three subpaths: the roof, the walls, and the door.
        path.move_to(at(r, 0.15f, 0.48f)).line_to(at(r, 0.5f, 0.16f)).line_to(at(r, 0.85f, 0.48f));
        path.move_to(at(r, 0.25f, 0.40f)).line_to(at(r, 0.25f, 0.84f)).line_to(at(r, 0.75f, 0.84f)).line_to(at(r, 0.75f, 0.40f));
        path.move_to(at(r, 0.43f, 0.84f)).line_to(at(r, 0.43f, 0.62f)).line_to(at(r, 0.57f, 0.62f)).line_to(at(r, 0.57f, 0.84f));
        return stroke(p, path, ink, r);
    case Icon::Root:
        // A wide rounded rect with a small filled square near its right end.
        path.add_rounded_rect({r.left + s * 0.12f, r.top + s * 0.30f, r.right - s * 0.12f, r.bottom - s * 0.30f}, s * 0.08f);
        stroke(p, path, ink, r);
        p.fill_rect(Rect::from_xywh(r.left + s * 0.64f, r.top + s * 0.46f, s * 0.09f, s * 0.08f), ink);
        return;
    case Icon::Trash:
        path.move_to(at(r, 0.2f, 0.28f)).line_to(at(r, 0.8f, 0.28f));
        path.move_to(at(r, 0.4f, 0.28f)).line_to(at(r, 0.42f, 0.16f)).line_to(at(r, 0.58f, 0.16f)).line_to(at(r, 0.6f, 0.28f));
        path.move_to(at(r, 0.27f, 0.28f)).line_to(at(r, 0.32f, 0.86f)).line_to(at(r, 0.68f, 0.86f)).line_to(at(r, 0.73f, 0.28f));
        path.move_to(at(r, 0.44f, 0.42f)).line_to(at(r, 0.45f, 0.72f));
        path.move_to(at(r, 0.56f, 0.42f)).line_to(at(r, 0.55f, 0.72f));
        return stroke(p, path, ink, r);
    case Icon::Back:
        path.move_to(at(r, 0.60f, 0.22f)).line_to(at(r, 0.32f, 0.5f)).line_to(at(r, 0.60f, 0.78f));
        return stroke(p, path, ink, r);
    case Icon::Forward:
        path.move_to(at(r, 0.40f, 0.22f)).line_to(at(r, 0.68f, 0.5f)).line_to(at(r, 0.40f, 0.78f));
        return stroke(p, path, ink, r);
    case Icon::Up:
        path.move_to(at(r, 0.5f, 0.80f)).line_to(at(r, 0.5f, 0.22f));
        path.move_to(at(r, 0.26f, 0.44f)).line_to(at(r, 0.5f, 0.20f)).line_to(at(r, 0.74f, 0.44f));
        return stroke(p, path, ink, r);
    case Icon::Menu:
        // Each bar is its own subpath, so the bars are stroked separately and not joined.
        for (float y : {0.3f, 0.5f, 0.7f})
            path.move_to(at(r, 0.2f, y)).line_to(at(r, 0.8f, y));
        return stroke(p, path, ink, r);
    case Icon::Grid:
        for (float y : {0.2f, 0.55f})
            for (float x : {0.2f, 0.55f})
                p.fill_rounded_rect(Rect::from_xywh(r.left + s * x, r.top + s * y, s * 0.25f, s * 0.25f), s * 0.04f, ink);
        return;
    case Icon::List:
        for (float y : {0.28f, 0.5f, 0.72f}) {
            p.fill_rect(Rect::from_xywh(r.left + s * 0.18f, r.top + s * y - s * 0.04f, s * 0.08f, s * 0.08f), ink);
            path.move_to(at(r, 0.36f, y)).line_to(at(r, 0.82f, y));
        }
        return stroke(p, path, ink, r);
    case Icon::Refresh:
        // This is a 280° arc starting at 60°. Path::arc counts angles counterclockwise on screen,
        // so the gap is at the upper right, where the filled triangle below serves as the
        // arrowhead.
        path.arc(r.inset(s * 0.22f), 60, 280);
        stroke(p, path, ink, r);
        {
            Path head;
            head.move_to(at(r, 0.56f, 0.12f)).line_to(at(r, 0.72f, 0.26f)).line_to(at(r, 0.52f, 0.34f)).close();
            p.fill_path(head, ink);
        }
        return;
    case Icon::Extract:
        path.move_to(at(r, 0.5f, 0.14f)).line_to(at(r, 0.5f, 0.62f));
        path.move_to(at(r, 0.30f, 0.42f)).line_to(at(r, 0.5f, 0.62f)).line_to(at(r, 0.70f, 0.42f));
        path.move_to(at(r, 0.16f, 0.56f)).line_to(at(r, 0.16f, 0.84f)).line_to(at(r, 0.84f, 0.84f)).line_to(at(r, 0.84f, 0.56f));
        return stroke(p, path, ink, r);
    case Icon::Warning:
        path.move_to(at(r, 0.5f, 0.14f)).line_to(at(r, 0.88f, 0.82f)).line_to(at(r, 0.12f, 0.82f)).close();
        stroke(p, path, ink, r);
        // The exclamation mark is a tall bar with a short dot beneath it, both filled in ink.
        p.fill_rect(Rect::from_xywh(r.left + s * 0.46f, r.top + s * 0.38f, s * 0.08f, s * 0.24f), ink);
        p.fill_rect(Rect::from_xywh(r.left + s * 0.46f, r.top + s * 0.67f, s * 0.08f, s * 0.07f), ink);
        return;
    default:
        // Small file icons: a page outline in the kind's tint.
        path.move_to(at(r, 0.25f, 0.1f)).line_to(at(r, 0.6f, 0.1f)).line_to(at(r, 0.78f, 0.3f)).line_to(at(r, 0.78f, 0.9f))
            .line_to(at(r, 0.25f, 0.9f)).close();
        // The outline is stroked in the kind's tint rather than ink, so small file icons still
        // show their kind.
        return stroke(p, path, file_tint(icon), r);
    }
}

Rect link_emblem_rect(const Rect& icon)
{
    Rect r = centred_square(icon);
    float s = r.width();
    // The emblem is half the icon size capped at 9 units, but never less than 36% of the size. At
    // 16 units the side is 8. At 48 units the 9-unit cap is below 36%, so the side is 17.28.
    float side = std::max(s * 0.36f, std::min(s * 0.5f, 9.0f));
    // The emblem sits in the lower-left corner of the icon's centred square.
    return Rect::from_xywh(r.left, r.bottom - side, side, side);
}

void draw_link_emblem(Painter& p, LinkEmblem emblem, const Rect& icon)
{
    Rect e = link_emblem_rect(icon);
    // An empty emblem rect means there is nothing to draw, so no paint calls are made.
    if (e.is_empty())
        return;
    const Color dark = Color::rgb(0x1d2430);
    bool broken = emblem == LinkEmblem::Broken;
    Path disc;
    disc.add_ellipse(e);
    // A broken link gets a red disc with a white cross. A working link gets a light disc with a
    // dark arrow pointing up and to the right.
    p.fill_path(disc, broken ? Color::rgb(0xe5534b) : Color::rgb(0xf2f4f8));
    // The dark ring keeps the disc apart from a light icon or thumbnail under it.
    p.stroke_path(disc, dark, std::max(1.0f, e.width() * 0.08f));
    Path mark;
    if (broken) {
        mark.move_to(at(e, 0.35f, 0.35f)).line_to(at(e, 0.65f, 0.65f));
        mark.move_to(at(e, 0.65f, 0.35f)).line_to(at(e, 0.35f, 0.65f));
    } else {
        mark.move_to(at(e, 0.32f, 0.70f)).line_to(at(e, 0.68f, 0.34f));
        mark.move_to(at(e, 0.42f, 0.32f)).line_to(at(e, 0.70f, 0.32f)).line_to(at(e, 0.70f, 0.60f));
    }
    // The mark's stroke scales with the emblem size but never drops below 1.2.
    p.stroke_path(mark, broken ? Color::rgb(0xffffff) : dark, std::max(1.2f, e.width() * 0.13f));
}

}
