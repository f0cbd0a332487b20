/*
 * Serves the desktop's file manager interface on the session bus for one window, and forwards a
 * later start's request to a window already serving. start registers a virtual object at the fixed
 * path, then tries to own the application's name and the shared name. The service keeps the object
 * alive, and on destruction it unregisters the object and releases only the names it won. Incoming
 * calls are checked on the delivery thread, then queued onto the window's thread, where they are
 * turned into paths, shown and answered. forward_to_running is the client side, calling the same
 * path and interface under the application's name.
 */
#include "backend/file_manager_service.hpp"

#include "backend/window_host.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QMetaObject>
#include <QStringList>

#include <spdlog/spdlog.h>

#include <cstdlib>

namespace kavo_ui::backend {

namespace {

const QString k_service = QStringLiteral("org.freedesktop.FileManager1");
const QString k_path = QStringLiteral("/org/freedesktop/FileManager1");
const QString k_interface = QStringLiteral("org.freedesktop.FileManager1");
const QString k_invalid_args = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");

// Only a bus the session names. Without one the bus library would try to start a bus of its own
// for this process, and every window started by a test or a tool would share it.
bool session_bus_named()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address && *address;
}

// Maps a D-Bus member name to the request kind; any other member gives nothing, which
// handleMessage answers with UnknownMethod.
std::optional<ShowKind> kind_of_member(const QString& member)
{
    if (member == QLatin1String("ShowFolders"))
        return ShowKind::Folders;
    if (member == QLatin1String("ShowItems"))
        return ShowKind::Items;
    if (member == QLatin1String("ShowItemProperties"))
        return ShowKind::ItemProperties;
    return std::nullopt;
}

QString member_of_kind(ShowKind kind)
{
    switch (kind) {
    case ShowKind::Folders: return QStringLiteral("ShowFolders");
    case ShowKind::Items: return QStringLiteral("ShowItems");
    case ShowKind::ItemProperties: return QStringLiteral("ShowItemProperties");
    }
    // Reached only for a value outside the enumerators, giving an empty member name.
    return {};
}

// Registered as a single node, so it gets the messages sent to the path and filters them itself in
// handleMessage.
class FileManagerObject final : public QDBusVirtualObject {
public:
    FileManagerObject(HostWindow& window, decltype(LaunchSpec::show_paths) show_paths)
        : m_window(window), m_show_paths(std::move(show_paths))
    {
    }

    // Describes each of the three methods as taking a string array of URIs and a startup id
    // string.
    QString introspect(const QString&) const override
    {
        QString xml = QStringLiteral("<interface name=\"org.freedesktop.FileManager1\">");
        for (const char* member : {"ShowFolders", "ShowItems", "ShowItemProperties"})
            xml += QStringLiteral("<method name=\"%1\"><arg type=\"as\" name=\"URIs\" direction=\"in\"/>"
                                  "<arg type=\"s\" name=\"StartupId\" direction=\"in\"/></method>")
                       .arg(QLatin1String(member));
        return xml + QStringLiteral("</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        // Introspection and the bus's other standard interfaces are the connection's to answer.
        if (!message.interface().isEmpty() && message.interface() != k_interface)
            return false;
        // With the interface omitted, which D-Bus permits, the member alone picks the method.
        auto kind = kind_of_member(message.member());
        if (!kind) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                     QStringLiteral("no method %1.%2").arg(message.interface(), message.member())));
            return true;
        }
        // Both arguments must be present and typed as declared; any other signature is refused
        // before the window is touched. Only the URI list is read below.
        if (message.signature() != QLatin1String("ass")) {
            connection.send(message.createErrorReply(k_invalid_args, QStringLiteral("expected the arguments (as, s)")));
            return true;
        }
        std::vector<std::string> uris;
        for (const auto& uri : message.arguments().at(0).toStringList())
            uris.push_back(uri.toStdString());
        // The bus may deliver on its own thread: the window is touched on its own.
        QMetaObject::invokeMethod(
            &m_window,
            [this, message, connection, kind = *kind, uris = std::move(uris)] {
                // The reply is sent only after the request has run, so the caller's blocking call
                // sees the real outcome.
                auto shown = show(kind, uris);
                connection.send(shown ? message.createReply()
                                      : message.createErrorReply(k_invalid_args, QString::fromStdString(shown.error())));
            },
            Qt::QueuedConnection);
        return true;
    }

private:
    std::expected<void, std::string> show(ShowKind kind, const std::vector<std::string>& uris)
    {
        // Converts the URIs for this kind; a conversion error goes back as InvalidArgs and nothing
        // is shown.
        auto paths = paths_of_show_request(uris, kind);
        if (!paths)
            return std::unexpected(paths.error());
        if (auto shown = m_show_paths(m_window.root(), *paths, kind); !shown)
            return shown;
        // Renders a frame at once so the window shows the new paths before it is raised.
        m_window.run_frame(true);
        // A window without a display has nothing to raise.
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
            m_window.raise();
            m_window.requestActivate();
        }
        return {};
    }

    HostWindow& m_window;
    decltype(LaunchSpec::show_paths) m_show_paths;
};

bool own_name(QDBusConnectionInterface& bus, const QString& name)
{
    // DontQueueService fails at once when the name is taken instead of waiting for it, and
    // DontAllowReplacement keeps a later program from taking it away.
    auto reply = bus.registerService(name, QDBusConnectionInterface::DontQueueService,
                                     QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return true;
    spdlog::warn("the session bus name {} is another program's; its requests go there", name.toStdString());
    return false;
}

}

std::unique_ptr<FileManagerService> FileManagerService::start(HostWindow& window, const std::string& app_id,
                                                             decltype(LaunchSpec::show_paths) show_paths)
{
    if (!session_bus_named())
        return nullptr;
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) {
        spdlog::warn("no session bus to serve the file manager requests on: {}", bus.lastError().message().toStdString());
        return nullptr;
    }
    // The object is registered before either name is requested, so a caller that finds a name
    // already finds a handler at the path.
    std::unique_ptr<QDBusVirtualObject> object = std::make_unique<FileManagerObject>(window, std::move(show_paths));
    if (!bus.registerVirtualObject(k_path, object.get(), QDBusConnection::SingleNode)) {
        spdlog::warn("cannot serve {} on the session bus", k_path.toStdString());
        return nullptr;
    }
    std::unique_ptr<FileManagerService> service(new FileManagerService(app_id, std::move(object)));
    // Failing to own a name is logged and tolerated; the service still runs, and the destructor
    // releases only the names it won.
    service->m_owns_app_name = own_name(*bus.interface(), QString::fromStdString(app_id));
    service->m_owns_shared_name = own_name(*bus.interface(), k_service);
    return service;
}

FileManagerService::FileManagerService(std::string app_id, std::unique_ptr<QDBusVirtualObject> object)
    : m_app_id(std::move(app_id)), m_object(std::move(object))
{
}

FileManagerService::~FileManagerService()
{
    auto bus = QDBusConnection::sessionBus();
    // The destructor body runs before members are destroyed, so the object is unregistered while
    // m_object still keeps it alive.
    bus.unregisterObject(k_path);
    if (m_owns_shared_name)
        bus.unregisterService(k_service);
    if (m_owns_app_name)
        bus.unregisterService(QString::fromStdString(m_app_id));
}

std::expected<bool, std::string> forward_to_running(const std::string& app_id, const ShowRequest& request)
{
    if (!session_bus_named())
        return false;
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    QString name = QString::fromStdString(app_id);
    // An unregistered name, or a failed query, means there is no window to take the request.
    auto running = bus.interface()->isServiceRegistered(name);
    if (!running.isValid() || !running.value())
        return false;
    QStringList uris;
    for (const auto& uri : request.uris)
        uris << QString::fromStdString(uri);
    auto call = QDBusMessage::createMethodCall(name, k_path, k_interface, member_of_kind(request.kind));
    // Passes on this process's startup id; when DESKTOP_STARTUP_ID is unset an empty string is
    // sent.
    call << uris << QString::fromUtf8(qgetenv("DESKTOP_STARTUP_ID"));
    // Waits up to 10 000 ms for the running window to finish the request; a call that times out
    // comes back as an error reply and is returned as an error below.
    auto reply = bus.call(call, QDBus::Block, 10000);
    // The window may have closed since it was asked about: then this start opens its own.
    if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
        return false;
    if (reply.type() == QDBusMessage::ErrorMessage)
        return std::unexpected(reply.errorMessage().toStdString());
    return true;
}

}
