#pragma once

// Every part of the window, for the parts that reach the others through the host.
#include "window/command_runner.hpp"
#include "window/file_operations.hpp"
#include "window/input_router.hpp"
#include "window/menu_controller.hpp"
#include "window/navigator.hpp"
#include "window/places_controller.hpp"
#include "window/status_line.hpp"
#include "window/view_choices.hpp"
#include "window/window_host.hpp"
#include "window/window_jobs.hpp"
#include "pane/pane.hpp"
