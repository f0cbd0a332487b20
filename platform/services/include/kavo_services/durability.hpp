#pragma once

namespace kavo_services {

// Whether what a call wrote is flushed to stable storage before it returns.
enum class Durability {
    // Every written file and every folder whose entries changed is synced: once the call
    // returns, the result survives a crash or a power loss.
    Synced,
    // Left to the kernel's write-back: a power loss soon after may lose the result.
    Unsynced,
};

}
