#pragma once

#include "controllers/archive/archive_controller.hpp"
#include "controllers/availability/availability_controller.hpp"
#include "controllers/nearby/nearby_controller.hpp"
#include "controllers/remote/remote_controller.hpp"
#include "controllers/search/search_controller.hpp"
#include "controllers/sharing/share_controller.hpp"
#include "controllers/versions/versions_controller.hpp"
#include "jobs/operation_gate.hpp"

namespace files::app {

// The window's feature controllers, each owning its feature's state and seeing the window only
// through the controllers' host.
struct Controllers {
    explicit Controllers(ControllerHost& host)
        : availability(host)
        , remote(host)
        , versions(host)
        , archives(host)
        , search(host)
        , share(host)
        , nearby(host)
    {
    }

    // One remote operation or service request at a time.
    jobs::OperationGate operations;
    AvailabilityController availability;
    // Remote accounts: their operations, the account folder shown and the navigation in it.
    RemoteController remote;
    // Version history: the history mode of a file, changes of its history, the merge review.
    VersionsController versions;
    ArchiveController archives;
    // The collaborative records the desktop search finds.
    SearchController search;
    ShareController share;
    // Nearby Send: the platform's nearby state, its requests and replies, sheets and invokes.
    NearbyController nearby;
};

}
