#pragma once

#include "kavo_ui/launch.hpp"
#include "kavo_ui/show_request.hpp"

#include <expected>
#include <memory>
#include <string>

class QDBusVirtualObject;

namespace kavo_ui::backend {

class HostWindow;

// The desktop's file manager interface (org.freedesktop.FileManager1: ShowFolders, ShowItems,
// ShowItemProperties, each with URIs and a startup id) served for one window on the session bus,
// under the shared name and under the application's own, by which a later start of the program
// finds the window. Requests run on the window's thread; a refused one gets an error reply and
// changes nothing.
class FileManagerService {
public:
    // Nothing when there is no session bus. A name another program holds is logged and left to it.
    static std::unique_ptr<FileManagerService> start(HostWindow& window, const std::string& app_id,
                                                     decltype(LaunchSpec::show_paths) show_paths);
    FileManagerService(const FileManagerService&) = delete;
    FileManagerService& operator=(const FileManagerService&) = delete;
    ~FileManagerService();

private:
    FileManagerService(std::string app_id, std::unique_ptr<QDBusVirtualObject> object);

    std::string m_app_id;
    std::unique_ptr<QDBusVirtualObject> m_object;
    bool m_owns_shared_name = false;
    bool m_owns_app_name = false;
};

// Hands the request to the window of app_id already serving on the session bus: false when there
// is none (or no bus), true when it took the request, and the running window's error when it
// refused it.
std::expected<bool, std::string> forward_to_running(const std::string& app_id, const ShowRequest& request);

}
