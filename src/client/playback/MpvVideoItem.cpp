#include "playback/MpvVideoItem.h"

#include "playback/MpvProperties.h"
#include "playback/Player.h"

#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QtConcurrent/QtConcurrentRun>

#include <mpv/render_gl.h>

#include <exception>
#include <initializer_list>
#include <mutex>
#include <vector>

Q_LOGGING_CATEGORY(lcVideo, "quillora.video")
// The start's steps are logged under the playback category; the first frame on screen ends them.
Q_LOGGING_CATEGORY(lcStart, "quillora.playback")

struct MpvVideoItem::UpdateTarget
{
    std::mutex mutex;
    MpvVideoItem *item = nullptr;

    // Posting is safe from any thread; a posted call to an item deleted later is dropped.
    static void requestUpdate(void *context)
    {
        auto *target = static_cast<UpdateTarget *>(context);
        std::lock_guard lock(target->mutex);
        if (target->item)
            QMetaObject::invokeMethod(target->item, &QQuickItem::update, Qt::QueuedConnection);
    }

    // From the render thread, once the context for `handle` exists.
    void contextCreated(const mpv_handle *handle)
    {
        std::lock_guard lock(mutex);
        if (item)
            QMetaObject::invokeMethod(item, [item = item, handle] { item->contextCreated(handle); }, Qt::QueuedConnection);
    }
};

namespace {

constexpr auto VideoOutputWaitLimit = std::chrono::seconds(1);
constexpr uint64_t VideoOutputReply = 1000;  // apart from the ids the player observed its properties with

// Returns once libmpv has closed the stopped player's video output ("vo-configured" turns
// false), or when `limit` has passed.
void waitUntilVideoOutputClosed(std::shared_ptr<mpv_handle> handle, std::chrono::milliseconds limit)
{
    mpv_observe_property(handle.get(), VideoOutputReply, MpvProperties::VoConfigured, MPV_FORMAT_FLAG);
    const QDeadlineTimer deadline(limit);
    while (!deadline.hasExpired()) {
        const mpv_event *event = mpv_wait_event(handle.get(), double(deadline.remainingTime()) / 1000);
        if (event->event_id == MPV_EVENT_SHUTDOWN)
            return;
        if (event->event_id == MPV_EVENT_PROPERTY_CHANGE && event->reply_userdata == VideoOutputReply) {
            const auto *property = static_cast<const mpv_event_property *>(event->data);
            if (property->format != MPV_FORMAT_FLAG || !*static_cast<const int *>(property->data))
                return;
        }
    }
}

void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

// The render context of the item's current player, for either way of drawing: made at the
// first frame on the thread that draws, freed there before the handle it was made from.
class RenderContext
{
public:
    explicit RenderContext(std::shared_ptr<MpvVideoItem::UpdateTarget> target)
        : m_target(std::move(target))
    {
    }

    ~RenderContext() { release(); }

    // At the scene graph's synchronisation: a new player's handle lets go of the old context.
    void synchronize(const MpvVideoItem *item)
    {
        m_window = item->window();
        m_itemVisible = item->isVisible();
        auto handle = item->handle();
        if (handle != m_handle) {
            release();
            m_handle = std::move(handle);
        }
    }

    // The context, made with `apiParams` (the API type and its own parameters, without the
    // closing entry) if there is none yet; null without a player or when libmpv refuses.
    mpv_render_context *get(std::initializer_list<mpv_render_param> apiParams)
    {
        if (!m_handle)
            return nullptr;
        if (!m_context && !create(apiParams))
            return nullptr;
        return m_context;
    }

    // Whether libmpv has a frame the last render did not draw; reading it takes libmpv's
    // update flags, so once before each render.
    bool hasNewFrame() { return mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME; }

    // After each render: the first video frame shown is announced when it reaches the screen.
    void rendered(bool newFrame)
    {
        m_frameDrawn = m_frameDrawn || newFrame;
        if (m_frameDrawn && m_itemVisible && !m_frameShown) {
            m_frameShown = true;
            announceAtSwap();
        }
    }

private:
    bool create(std::initializer_list<mpv_render_param> apiParams)
    {
        std::vector<mpv_render_param> params(apiParams);
        params.push_back({MPV_RENDER_PARAM_INVALID, nullptr});
        const int status = mpv_render_context_create(&m_context, m_handle.get(), params.data());
        if (status < 0) {
            qCWarning(lcVideo) << "cannot create the video render context:" << mpv_error_string(status);
            m_context = nullptr;
            m_handle.reset();  // no retry on every frame
            return false;
        }
        mpv_render_context_set_update_callback(m_context, &MpvVideoItem::UpdateTarget::requestUpdate, m_target.get());
        m_frameDrawn = false;
        m_frameShown = false;
        m_target->contextCreated(m_handle.get());
        return true;
    }

    // The player's first video frame is on screen once a window frame that shows the item
    // holding it has been swapped: the moment a start ends for the user. (The item draws
    // while hidden too: the scene graph renders it before every frame.)
    void announceAtSwap()
    {
        if (!m_window)
            return;
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(
            m_window, &QQuickWindow::frameSwapped, m_window,
            [connection] {
                QObject::disconnect(*connection);
                qCDebug(lcStart) << "start: the first video frame is on screen";
            },
            Qt::DirectConnection);
    }

    // The context must go before the handle it was made from.
    void release()
    {
        if (m_context) {
            mpv_render_context_free(m_context);
            m_context = nullptr;
        }
        m_handle.reset();
    }

    std::shared_ptr<MpvVideoItem::UpdateTarget> m_target;
    std::shared_ptr<mpv_handle> m_handle;
    mpv_render_context *m_context = nullptr;
    QQuickWindow *m_window = nullptr;  // outlives the item's render contexts
    bool m_itemVisible = false;
    bool m_frameDrawn = false;  // the current context has drawn a video frame
    bool m_frameShown = false;  // and a frame showing it was announced
};

// With the OpenGL scene graph: libmpv draws into the item's framebuffer object.
class OpenGLRenderer : public QQuickFramebufferObject::Renderer
{
public:
    explicit OpenGLRenderer(std::shared_ptr<MpvVideoItem::UpdateTarget> target)
        : m_context(std::move(target))
    {
    }

    void synchronize(QQuickFramebufferObject *item) override
    {
        m_context.synchronize(static_cast<MpvVideoItem *>(item));
    }

    void render() override
    {
        mpv_opengl_init_params glInit{&procAddress, nullptr};
        mpv_render_context *context = m_context.get({
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        });
        if (!context)
            return;
        const bool newFrame = m_context.hasNewFrame();
        QOpenGLFramebufferObject *target = framebufferObject();
        mpv_opengl_fbo fbo{int(target->handle()), target->width(), target->height(), 0};
        int flipY = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
            {MPV_RENDER_PARAM_FLIP_Y, &flipY},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(context, params);
        m_context.rendered(newFrame);
    }

    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override
    {
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
        return new QOpenGLFramebufferObject(size, format);
    }

private:
    RenderContext m_context;
};

// With Qt Quick's software scene graph: libmpv draws each new frame into an image of the
// item's size in pixels, which the node shows.
class SoftwareVideoNode : public QSGSimpleTextureNode
{
public:
    explicit SoftwareVideoNode(std::shared_ptr<MpvVideoItem::UpdateTarget> target)
        : m_context(std::move(target))
    {
    }

    // At the scene graph's synchronisation; false when there is nothing to show (no player,
    // or libmpv refused the render context).
    bool update(const MpvVideoItem *item)
    {
        m_context.synchronize(item);
        mpv_render_context *context = m_context.get({
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
        });
        if (!context)
            return false;
        const QSize size = (item->size() * item->window()->effectiveDevicePixelRatio()).toSize().expandedTo({1, 1});
        const bool newFrame = m_context.hasNewFrame();
        if (newFrame || !m_texture || m_frame.size() != size)
            draw(context, item->window(), size);
        setRect(QRectF(QPointF(0, 0), item->size()));
        m_context.rendered(newFrame);
        return true;
    }

private:
    void draw(mpv_render_context *context, QQuickWindow *window, const QSize &size)
    {
        if (m_frame.size() != size)
            m_frame = QImage(size, QImage::Format_RGB32);
        int frameSize[] = {size.width(), size.height()};
        size_t stride = size_t(m_frame.bytesPerLine());
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SW_SIZE, frameSize},
            {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>("bgr0")},  // RGB32's byte order in memory
            {MPV_RENDER_PARAM_SW_STRIDE, &stride},
            {MPV_RENDER_PARAM_SW_POINTER, m_frame.bits()},  // a copy of its own while the shown texture shares it
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(context, params);
        std::unique_ptr<QSGTexture> texture(window->createTextureFromImage(m_frame));
        setTexture(texture.get());
        setSourceRect(QRectF(QPointF(0, 0), size));
        m_texture = std::move(texture);  // the one shown before is freed only now
    }

    RenderContext m_context;
    QImage m_frame;
    std::unique_ptr<QSGTexture> m_texture;
};

}

MpvVideoItem::MpvVideoItem(QQuickItem *parent)
    : QQuickFramebufferObject(parent)
    , m_updateTarget(std::make_shared<UpdateTarget>())
{
    m_updateTarget->item = this;
    // libmpv draws into the framebuffer object with flip_y 0, which is already the way up
    // the scene graph shows it.
}

MpvVideoItem::~MpvVideoItem()
{
    std::lock_guard lock(m_updateTarget->mutex);
    m_updateTarget->item = nullptr;
}

void MpvVideoItem::setPlayer(Player *player)
{
    if (player == m_player)
        return;
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    m_handle = player ? player->handle() : nullptr;
    if (m_ready) {
        m_ready = false;
        Q_EMIT readyChanged();
    }
    if (player) {
        try {
            player->setPropertyText(QString::fromLatin1(MpvProperties::Vo), QStringLiteral("libmpv"));
        } catch (const std::exception &error) {
            qCWarning(lcVideo) << "the player refused the video surface:" << error.what();
        }
        connect(player, &Player::disposed, this, &MpvVideoItem::releaseOnceVideoClosed);
    }
    update();
    Q_EMIT playerChanged();
}

// A disposed player has been told to stop. Until libmpv closes its video output, that output
// may still hand the renderer a frame, and waits up to 200 ms for it to be drawn; freeing the
// render context meanwhile waits for those frames, and the scene graph's synchronisation (the
// UI thread with it) waits for the free: 200-400 ms at every episode change. So the surface
// keeps drawing the stopped player until its video output is closed and only then lets go of
// it, unless another player is bound first.
void MpvVideoItem::releaseOnceVideoClosed()
{
    disconnect(m_player, nullptr, this, nullptr);
    m_player = nullptr;
    if (m_ready) {
        m_ready = false;
        Q_EMIT readyChanged();
    }
    Q_EMIT playerChanged();
    if (!m_handle)
        return;

    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, stopped = std::weak_ptr(m_handle)] {
        watcher->deleteLater();
        if (m_handle && m_handle == stopped.lock()) {  // no other player bound meanwhile
            m_handle.reset();
            update();
            if (m_retired)
                deleteLater();
        }
    });
    // The disposed player no longer reads its events: the wait may take them.
    watcher->setFuture(QtConcurrent::run(waitUntilVideoOutputClosed, m_handle, VideoOutputWaitLimit));
}

void MpvVideoItem::retire()
{
    QQuickItem *root = window() ? window()->contentItem() : nullptr;
    if (!m_handle || !root)
        return;  // nothing to wait for: it goes with its view
    m_retired = true;
    setVisible(false);
    setParentItem(root);
    setParent(root);
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

void MpvVideoItem::contextCreated(const mpv_handle *handle)
{
    if (m_ready || !m_handle || m_handle.get() != handle)
        return;  // a context for a player bound before
    m_ready = true;
    Q_EMIT readyChanged();
}

void MpvVideoItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickFramebufferObject::itemChange(change, value);
    if (change == ItemVisibleHasChanged)
        update();  // the renderer learns it at the next synchronisation
}

QQuickFramebufferObject::Renderer *MpvVideoItem::createRenderer() const
{
    return new OpenGLRenderer(m_updateTarget);
}

QSGNode *MpvVideoItem::updatePaintNode(QSGNode *node, UpdatePaintNodeData *data)
{
    if (window()->rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
        return QQuickFramebufferObject::updatePaintNode(node, data);
    auto *videoNode = node ? static_cast<SoftwareVideoNode *>(node) : new SoftwareVideoNode(m_updateTarget);
    if (!videoNode->update(this)) {
        delete videoNode;  // and its render context
        return nullptr;
    }
    return videoNode;
}
