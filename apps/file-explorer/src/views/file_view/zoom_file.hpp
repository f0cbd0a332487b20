#pragma once

// The zoom step and its file are settings; these names stay for the code that reads them here.
#include "settings/zoom_file.hpp"

namespace files::views {

using settings::clamp_zoom;
using settings::k_zoom_max;
using settings::k_zoom_min;
using settings::read_zoom;
using settings::write_zoom;
using settings::zoom_factor;

}
