#pragma once

#include <QDockWidget>
#include <QString>
#include <QStyle>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/CallLoader.h"
#include "audio/PlaybackEngine.h"
#include "recording/Bookmark.h"

class AudioWaveCtrl;
class PlayerNotice;
class QAction;
class QLabel;
class QMenu;
class QScrollBar;
class QSlider;
class QToolBar;
class WaveRulerCtrl;

// The player: the current call's waveform, the playback commands, the speed and the time.
class AudioPlayerPane : public QDockWidget {
    Q_OBJECT
public:
    // Command numbers of the player.
    static constexpr int kBack = 32806;
    static constexpr int kPlay = 32807;
    static constexpr int kPause = 32808;
    static constexpr int kStop = 32809;
    static constexpr int kErase = 32814;
    static constexpr int kAddBookmark = 32815;

    // What the pane asks the rest of the program; tests give their own answers.
    struct Hooks {
        std::function<bool(uint32_t mask)> hasRight;
        // Asked before a change is written; a refusal is logged and shown there. Without it
        // the right alone decides.
        std::function<bool(uint32_t mask, const std::string& change)> permitChange;
        std::function<bool(const std::string& field)> hasFieldAccess;
        std::function<bool(const QString& question)> confirm;     // Yes/No, No default
        std::function<std::optional<QString>()> askBookmarkName;  // empty: cancelled
        std::function<void(const QString& text)> showError;
        PlaybackEngine::DeviceFactory device;
    };
    // The logged-in user's rights, dialog boxes and the system's default sound output.
    static Hooks DefaultHooks();

    explicit AudioPlayerPane(QWidget* parent = nullptr, Hooks hooks = DefaultHooks());
    ~AudioPlayerPane() override;

    // A call was selected: its audio and bookmarks are loaded off this thread and shown when
    // ready (an unreadable file leaves the wave empty, with the reason over it, as does a call
    // that ends before its header's duration over its wave); a later selection replaces one still
    // loading. A call was cleared: the pane is emptied.
    void OnCallSelected(const QString& path);
    void OnCallCleared();

    // Selects [start, end) of the loaded call in the waveform (a bookmark chosen elsewhere),
    // cut to the call's length.
    void SelectRange(qint64 start, qint64 end);
    // Plays the selection unless the call is playing already; a paused call starts again from
    // the selection.
    void PlaySelectionUnlessPlaying();

    // Runs a command by number, as the toolbar, the menu or another window would.
    void RunCommand(int command);
    // Recomputes which commands are enabled (also run on every change of state).
    void UpdateCommands();
    QAction* Action(int command) const;
    QMenu* PlayerMenu() const { return m_menu; }

    AudioWaveCtrl* Wave() const { return m_wave; }
    PlaybackEngine* Engine() const { return m_engine.get(); }
    QString TimeText() const;
    // "Selection <length>" while a stretch is selected, else empty.
    QString SelectionText() const;
    WaveRulerCtrl* Ruler() const { return m_ruler; }
    QString SpeedText() const;
    QSlider* SpeedSlider() const { return m_speed; }
    QScrollBar* ScrollBar() const { return m_scroll; }
    const QString& CurrentPath() const { return m_path; }
    // Whether the pane has a call to play: loaded, or still loading.
    bool HoldsCall() const { return !m_path.isEmpty() || m_loader.Busy(); }
    // Why the selected call cannot be played or plays only in part; hidden when it plays whole.
    QLabel* Notice() const;

signals:
    // The recording's bookmarks or audio were changed and saved.
    void BookmarksChanged(const QString& path, const std::vector<Bookmark>& bookmarks);
    void AudioErased(const QString& path);
    // A selected call was loaded into the pane, or could not be (the pane is empty).
    void CallLoaded(const QString& path, bool ok);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnLoaded(const CallLoader::Call& call);
    void BuildLayout();
    void Connect();
    QAction* AddCommand(int command, const QString& text, QStyle::StandardPixmap icon);
    void OnBack();
    void OnPlay();
    // Asked by every write of the recording, however it was started.
    bool Permit(uint32_t mask, const std::string& change) const;
    void OnErase();
    void OnAddBookmark();
    void UpdateTimeText();
    void UpdateSelectionText();
    void OnSpeedChanged(int position);
    void OnViewChanged(qint64 start, qint64 length, qint64 count);
    bool MayPlay() const;

    Hooks m_hooks;
    std::unique_ptr<PlaybackEngine> m_engine;
    CallLoader m_loader;
    bool m_playWhenLoaded = false;
    AudioWaveCtrl* m_wave = nullptr;
    WaveRulerCtrl* m_ruler = nullptr;
    PlayerNotice* m_notice = nullptr;
    QScrollBar* m_scroll = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_selection = nullptr;
    QSlider* m_speed = nullptr;
    QLabel* m_speedText = nullptr;
    QToolBar* m_toolBar = nullptr;
    QMenu* m_menu = nullptr;
    std::map<int, QAction*> m_actions;
    QString m_path;
};
