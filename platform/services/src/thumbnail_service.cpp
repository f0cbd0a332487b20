#include "kavo_services/thumbnails.hpp"

#include "thumbnail_book.hpp"
#include "thumbnail_cache.hpp"
#include "thumbnail_source.hpp"

#include "kavo_services/utf8.hpp"

#include <QThreadPool>
#include <algorithm>
#include <condition_variable>
#include <libxml/parser.h>
#include <mutex>
#include <spdlog/spdlog.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kavo_services {

using thumbs::CacheSubject;
using thumbs::ExternalThumbnailers;
using thumbs::ThumbBook;
using thumbs::ThumbCache;
using thumbs::ThumbJob;
using thumbs::ThumbSource;

struct ThumbnailService::Impl {
    std::optional<ThumbCache> cache;
    std::function<void()> on_ready;
    ThumbServiceOptions options;
    // Read by the first worker that needs them, not while the window starts.
    std::once_flag externals_loaded;
    std::optional<ExternalThumbnailers> externals;

    mutable std::mutex mutex;
    std::condition_variable work_ready;
    std::condition_variable idle;
    mutable ThumbBook book;
    bool stopping = false;
    // Workers still inside on_ready; idle waits for them too, so a caller that saw idle has also
    // seen every notification.
    int callbacks_running = 0;
    std::vector<std::jthread> workers;

    bool is_idle() const { return book.pending() == 0 && callbacks_running == 0; }
    void run_worker();
    std::shared_ptr<const ThumbPicture> produce(const ThumbJob& job);
    const ExternalThumbnailers* load_externals();
};

namespace {

std::shared_ptr<const ThumbPicture> shared_picture(const QImage& image)
{
    return std::make_shared<const ThumbPicture>(thumbs::to_picture(image));
}

}

const ExternalThumbnailers* ThumbnailService::Impl::load_externals()
{
    std::call_once(externals_loaded, [this] {
        if (options.data_dirs.empty())
            return;
        DesktopContext context = DesktopContext::from_environment();
        context.data_home.clear();
        context.data_dirs = options.data_dirs;
        externals.emplace(ExternalThumbnailers {ThumbnailerTable::load(context), MimeHierarchy::load(options.data_dirs),
                                                options.limits});
    });
    return externals ? &*externals : nullptr;
}

std::shared_ptr<const ThumbPicture> ThumbnailService::Impl::produce(const ThumbJob& job)
{
    const ThumbRequest& request = job.request;
    const bool from_content = job.source == ThumbSource::Content;
    const ExternalThumbnailers* external = nullptr;
    if (request.category == ThumbCategory::External && from_content) {
        external = load_externals();
        // Not a failure to record: another program may have a thumbnailer for it.
        if (!external || !external->find(request))
            return nullptr;
    }
    const std::optional<CacheSubject> subject = cache ? CacheSubject::of(request.path) : std::nullopt;
    if (subject) {
        if (auto cached = cache->load(*subject, request.flavor))
            return shared_picture(*cached);
        if (from_content && cache->failed(*subject))
            return nullptr;
    }
    auto decoded = thumbs::make_thumbnail(request, job.source, external);
    if (!decoded) {
        spdlog::debug("thumbnails: {}: {}", lossy_utf8(request.path), decoded.error());
        // A file this process may not read is no file that cannot be thumbnailed: it may become
        // readable without changing.
        if (subject && from_content && ::access(request.path.c_str(), R_OK) == 0)
            cache->store_failure(*subject);
        return nullptr;
    }
    // Only pictures of the content are cached: the platform's own picture costs one attribute
    // read, and a cached copy would outlive the content arriving on this machine.
    if (subject && from_content)
        cache->store(*subject, request.flavor, *decoded, request.mime_type);
    return shared_picture(*decoded);
}

void ThumbnailService::Impl::run_worker()
{
    for (;;) {
        std::optional<ThumbJob> job;
        {
            std::unique_lock lock(mutex);
            work_ready.wait(lock, [&] { return stopping || (job = book.take()); });
            if (stopping)
                return;
        }
        std::shared_ptr<const ThumbPicture> picture;
        try {
            picture = produce(*job);
        } catch (const std::exception& e) {
            spdlog::debug("thumbnails: {}: {}", lossy_utf8(job->request.path), e.what());
        }
        {
            std::lock_guard lock(mutex);
            book.finish(job->request.key, std::move(picture));
            ++callbacks_running;
        }
        if (on_ready)
            on_ready();
        {
            std::lock_guard lock(mutex);
            --callbacks_running;
            if (is_idle())
                idle.notify_all();
        }
    }
}

std::unique_ptr<ThumbnailService> ThumbnailService::create(std::filesystem::path cache_dir, int workers,
                                                           std::function<void()> on_ready)
{
    ThumbServiceOptions options;
    options.cache_dir = std::move(cache_dir);
    options.workers = workers;
    return create(std::move(options), std::move(on_ready));
}

std::unique_ptr<ThumbnailService> ThumbnailService::create(ThumbServiceOptions options, std::function<void()> on_ready)
{
    // libxml2 must be initialised once before threads use it.
    static std::once_flag xml_initialised;
    std::call_once(xml_initialised, [] { xmlInitParser(); });
    // Qt converts and scales larger images on its global thread pool. Made lazily by a worker,
    // the pool would belong to a thread that is gone when the pool is destroyed at exit (a heap
    // corruption in QtCore's teardown); made here it belongs to the creating thread.
    QThreadPool::globalInstance();

    auto impl = std::make_unique<Impl>();
    impl->cache = ThumbCache::open(options.cache_dir, options.failure_folder);
    impl->on_ready = std::move(on_ready);
    const int workers = std::max(options.workers, 1);
    impl->options = std::move(options);
    Impl* state = impl.get();
    for (int i = 0; i < workers; ++i)
        impl->workers.emplace_back([state] { state->run_worker(); });
    return std::unique_ptr<ThumbnailService>(new ThumbnailService(std::move(impl)));
}

ThumbnailService::ThumbnailService(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

ThumbnailService::~ThumbnailService()
{
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
        m_impl->book.drop_queued();
    }
    m_impl->work_ready.notify_all();
    m_impl->workers.clear();
}

void ThumbnailService::request_file(const ThumbRequest& request)
{
    if (request.category == ThumbCategory::None)
        return;
    bool queued;
    {
        std::lock_guard lock(m_impl->mutex);
        queued = m_impl->book.enqueue(request);
    }
    if (queued)
        m_impl->work_ready.notify_one();
}

std::shared_ptr<const ThumbPicture> ThumbnailService::picture(const ThumbKey& key) const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->book.picture(key);
}

ThumbStatus ThumbnailService::status(const ThumbKey& key) const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->book.status(key);
}

size_t ThumbnailService::pending() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->book.pending();
}

void ThumbnailService::block_until_idle()
{
    std::unique_lock lock(m_impl->mutex);
    m_impl->idle.wait(lock, [&] { return m_impl->is_idle(); });
}

void ThumbnailService::begin_generation()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->book.drop_queued();
    if (m_impl->is_idle())
        m_impl->idle.notify_all();
}

}
