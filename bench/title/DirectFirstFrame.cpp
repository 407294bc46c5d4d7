// The baseline of the episode start benchmark: libmpv alone opens a media file and draws it
// into a plain OpenGL window, with no app, engine or backend around it. Prints, one a line,
// the milliseconds from the open command to the swap of the first window frame that holds a
// video frame. Run by episode_start.py: bin/title_direct_open FILE RUNS WIDTH HEIGHT

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLWindow>
#include <QTimer>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

// One player drawing into one window; the clock runs from open() to the first frame shown.
class DirectWindow : public QOpenGLWindow
{
public:
    DirectWindow()
        : QOpenGLWindow(QOpenGLWindow::NoPartialUpdate)
    {
        m_handle = mpv_create();
        const char *options[][2] = {
            {"vo", "libmpv"},  {"config", "no"},     {"terminal", "no"},   {"load-scripts", "no"},
            {"ytdl", "no"},    {"osc", "no"},        {"osd-level", "0"},   {"load-stats-overlay", "no"},
            {"load-osd-console", "no"}, {"load-auto-profiles", "no"}, {"audio-fallback-to-null", "yes"},
        };
        for (const auto &[name, value] : options)
            mpv_set_option_string(m_handle, name, value);
        if (mpv_initialize(m_handle) < 0) {
            std::fprintf(stderr, "libmpv cannot start\n");
            std::exit(1);
        }
        connect(this, &QOpenGLWindow::frameSwapped, this, [this] {
            if (m_frameDrawn && !m_shown) {
                m_shown = true;
                m_elapsed = m_clock.nsecsElapsed() / 1e6;
            }
        });
    }

    ~DirectWindow() override
    {
        makeCurrent();
        if (m_context)
            mpv_render_context_free(m_context);
        doneCurrent();
        mpv_terminate_destroy(m_handle);
    }

    bool ready() const { return m_context != nullptr; }
    bool shown() const { return m_shown; }
    double elapsed() const { return m_elapsed; }

    void open(const char *file)
    {
        m_clock.start();
        const char *command[] = {"loadfile", file, nullptr};
        mpv_command(m_handle, command);
    }

protected:
    void initializeGL() override
    {
        mpv_opengl_init_params glInit{&procAddress, nullptr};
        const char *apiType = MPV_RENDER_API_TYPE_OPENGL;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(apiType)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_create(&m_context, m_handle, params) < 0) {
            std::fprintf(stderr, "libmpv cannot draw into the window\n");
            std::exit(1);
        }
        mpv_render_context_set_update_callback(
            m_context,
            [](void *window) {
                QMetaObject::invokeMethod(static_cast<QOpenGLWindow *>(window), qOverload<>(&QOpenGLWindow::update),
                                          Qt::QueuedConnection);
            },
            this);
    }

    void paintGL() override
    {
        const bool newFrame = mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME;
        const QSize size = this->size() * devicePixelRatio();
        mpv_opengl_fbo fbo{int(defaultFramebufferObject()), size.width(), size.height(), 0};
        int flipY = 1;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
            {MPV_RENDER_PARAM_FLIP_Y, &flipY},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(m_context, params);
        m_frameDrawn = m_frameDrawn || newFrame;
    }

private:
    mpv_handle *m_handle = nullptr;
    mpv_render_context *m_context = nullptr;
    QElapsedTimer m_clock;
    bool m_frameDrawn = false;
    bool m_shown = false;
    double m_elapsed = 0;
};

void waitFor(const std::function<bool()> &condition, int timeoutMs, const char *what)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) {
            std::fprintf(stderr, "no %s within %d ms\n", what, timeoutMs);
            std::exit(1);
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
}

}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // libmpv parses numbers the C way
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s FILE RUNS WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[2]);
    for (int run = 0; run < runs; ++run) {
        // A new player and window each time, as the app makes a new player for each start;
        // both are ready before the clock starts.
        DirectWindow window;
        window.resize(std::atoi(argv[3]), std::atoi(argv[4]));
        window.show();
        waitFor([&] { return window.ready(); }, 10000, "render context");
        window.open(argv[1]);
        waitFor([&] { return window.shown(); }, 20000, "first frame");
        std::printf("%.1f\n", window.elapsed());
        std::fflush(stdout);
    }
    return 0;
}
