#pragma once

#include "views/file_view/file_view.hpp"

namespace files::app {

class Pane;
class ThumbnailBinder;
class WindowHost;

// What a pane's file view shows: its entries, placeholder, thumbnails and columns; the focus, a
// drop target and the name field are the active pane's alone.
views::FileView::Model pane_view_model(Pane& shown, bool active, WindowHost& host, ThumbnailBinder& thumbs);

}
