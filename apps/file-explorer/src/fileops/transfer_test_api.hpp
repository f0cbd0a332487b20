#pragma once

#include <filesystem>
#include <functional>

namespace files::fileops {

// Lets a test see the order in which a transfer flushes what it wrote and deletes a moved
// item's source.
class TransferTestApi {
public:
    enum class Step { Flushed, RemovingSource };
    // The path is what the flushed descriptor names, or the source about to be deleted.
    using Observer = std::function<void(Step step, const std::filesystem::path& path)>;
    // An empty observer removes it.
    static void set_observer(Observer observer);
};

}
