#include "main/command_line_help.hpp"
#include "main/launch_description.hpp"

#include "kavo_services/logger.hpp"
#include "kavo_ui/diag.hpp"

namespace {

constexpr int k_exit_ok = 0;
constexpr int k_exit_failed = 1;
constexpr int k_exit_usage = 2;

}

int main(int argc, char** argv)
{
    kavo_services::install_logger();
    auto result = kavo_ui::launch::run(files::launch::launch_description(), argc, argv);
    if (!result) {
        if (result.error().is_usage_error()) {
            kavo_ui::diag::write_line(files::launch::usage_error_text(result.error()));
            return k_exit_usage;
        }
        kavo_ui::diag::write_line("file-explorer: " + result.error().message);
        return k_exit_failed;
    }
    return k_exit_ok;
}
