/*
 * Drives the viewer window from a repeating timer: each tick returns early until its stage is
 * reached, first an exposed window, then one press of Go, then a finished listing with a picture
 * that stays for several ticks. The last stage takes the screenshot and rejects the dialog. The
 * signal and timer lambdas share one state object, which therefore outlives the installing call.
 */
#include "smoke_hook.h"

#include "viewer/viewer_dlg.h"

#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace {

constexpr int kPollMs = 50;
constexpr int kSettledPolls = 6; // on screen this long before the screenshot

struct SmokeState {
    QString pngPath;
    bool goPressed = false;
    bool listingDone = false;
    int settledPolls = 0;
};

bool SaveScreenshot(CViewerDlg& window, const QString& pngPath)
{
    QScreen* screen = window.windowHandle() ? window.windowHandle()->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return false;
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    const QPixmap shot = screen->grabWindow(0, origin.x(), origin.y(), window.width(), window.height());
    if (!shot.save(pngPath, "PNG"))
        return false;
    QFile rect(pngPath + QStringLiteral(".txt"));
    if (!rect.open(QIODevice::WriteOnly))
        return false;
    // Relative to the picture's parent, so it can be used as an offset into the screenshot.
    const QRect picture = window.Picture().geometry();
    rect.write(QStringLiteral("%1 %2 %3 %4\n").arg(picture.x()).arg(picture.y()).arg(picture.width()).arg(picture.height()).toUtf8());
    return true;
}

} // namespace

void InstallSmokeHook(CViewerDlg& window, const QString& pngPath)
{
    auto state = std::make_shared<SmokeState>();
    state->pngPath = pngPath;
    // Connected before the timer can press Go, so the end of the listing cannot be missed.
    QObject::connect(&window.Player(), &PlayerModel::ListingDone, &window, [state](int) { state->listingDone = true; });
    QTimer* poll = std::make_unique<QTimer>(&window).release(); // a child of the window, ended with it
    QObject::connect(poll, &QTimer::timeout, &window, [state, poll, &window] {
        const bool exposed = window.windowHandle() != nullptr && window.windowHandle()->isExposed();
        if (!exposed)
            return;
        if (!state->goPressed) {
            state->goPressed = true;
            window.Go();
            return;
        }
        if (!state->listingDone || !window.Picture().HasImage()) {
            state->settledPolls = 0;
            return;
        }
        // The sixth settled tick in a row goes on; an unsettled one restarts the count.
        if (++state->settledPolls < kSettledPolls)
            return;
        // Stopped first, so no later tick takes a second screenshot while the window closes.
        poll->stop();
        SaveScreenshot(window, state->pngPath);
        window.reject();
    });
    poll->start(kPollMs);
}
