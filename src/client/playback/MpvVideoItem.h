#pragma once

#include "playback/Player.h"

#include <QPointer>
#include <QQuickFramebufferObject>

#include <memory>

struct mpv_handle;

// The video surface: draws a Player's frames into the scene through libmpv's render API,
// its OpenGL renderer with the OpenGL scene graph and its software renderer with Qt Quick's
// software one (see RenderingBackend). The render context lives on the thread that draws and
// is freed there before the player's handle is released. A disposed player's frames are
// still drawn until libmpv has closed its video output: see releaseOnceVideoClosed().
class MpvVideoItem : public QQuickFramebufferObject
{
    Q_OBJECT
    Q_PROPERTY(Player *player READ player WRITE setPlayer NOTIFY playerChanged)

public:
    explicit MpvVideoItem(QQuickItem *parent = nullptr);
    ~MpvVideoItem() override;

    Player *player() const { return m_player; }
    // Binds the surface: the player's video output becomes this item.
    void setPlayer(Player *player);
    // Whether the render context for the bound player exists. Made on the render thread at
    // the next frame; a file the player opens before that finds no video output and fails.
    bool isReady() const { return m_ready; }
    // The view showing this surface goes. A surface still holding a player (playing, or
    // disposed with its output still open) stays in the window, hidden, and deletes itself
    // once the player's output has closed: going with the view would free the render context
    // at once, and the window's next frame would wait for libmpv to close the output.
    Q_INVOKABLE void retire();

    Renderer *createRenderer() const override;
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *data) override;

    // Read by the renderer while the scene graph synchronises.
    std::shared_ptr<mpv_handle> handle() const { return m_handle; }

    // Shared with libmpv's update callback, which may fire on any thread.
    struct UpdateTarget;

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

Q_SIGNALS:
    void playerChanged();
    void readyChanged();

private:
    void contextCreated(const mpv_handle *handle);
    void releaseOnceVideoClosed();

    QPointer<Player> m_player;
    bool m_ready = false;
    bool m_retired = false;
    std::shared_ptr<mpv_handle> m_handle;
    std::shared_ptr<UpdateTarget> m_updateTarget;
};
