#pragma once

// Every part of the window, for the parts that reach the others through the host.
#include "files_app/command_runner.hpp"
#include "files_app/file_operations.hpp"
#include "files_app/input_router.hpp"
#include "files_app/menu_controller.hpp"
#include "files_app/navigator.hpp"
#include "files_app/places_controller.hpp"
#include "files_app/status_line.hpp"
#include "files_app/view_choices.hpp"
#include "files_app/window_host.hpp"
#include "files_app/window_jobs.hpp"
#include "pane/pane.hpp"
