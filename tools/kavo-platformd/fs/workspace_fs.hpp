#pragma once

#include "store/record_store.hpp"

#define FUSE_USE_VERSION 312
#include <fuse.h>

#include <filesystem>
#include <string>

namespace kavo_platformd {

// The workspace as a FUSE file system over the backing folder. Content and ordinary metadata
// pass through to the backing folder; every change of it is reported to the record store, and
// the platform's extended attributes are answered from the store:
//   - a projection (user.kavo.record-id, …) is computed when it is read; setting or removing
//     one is EPERM, and a name the record does not publish is ENODATA;
//   - a control attribute (user.kavo.pin, user.kavo.availability-control) acts when written;
//   - every other attribute lives on the backing file.
// Opening a file whose content is not local waits until it has been downloaded.
class WorkspaceFs {
public:
    // `backing_fd` is borrowed and must stay open while the file system is mounted.
    WorkspaceFs(RecordStore& store, std::filesystem::path backing, int backing_fd);

    static const fuse_operations& operations();

    RecordStore& store() const { return m_store; }
    int backing_fd() const { return m_backing_fd; }
    // The backing path of a workspace path ("/" → the backing folder itself), for the calls
    // that have no *at form.
    std::string backing_path(const char* path) const;

private:
    RecordStore& m_store;
    std::string m_backing;
    int m_backing_fd;
};

}
