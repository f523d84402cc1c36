/*
 * Joins a call loader, a waveform control and a playback engine into one dock. A selected path
 * goes to the loader, whose result fills the wave and the engine with the same samples; the
 * engine's signals then move the play position, the time text and the enabled buttons. Toolbar,
 * menu and other windows all go through RunCommand, which checks rights and state itself. The wave
 * holds the cursor and selection that play, erase and bookmark work on, and m_path stays empty
 * until a call has loaded. Erasing and bookmarking open the recording anew, and the wave is
 * changed after the file work has succeeded.
 */
#include "AudioPlayerPane.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSlider>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <tuple>
#include <utility>

#include "audio/NullSoundOutput.h"
#include "audio/PlayerTime.h"
#include "audio/QtSoundOutput.h"
#include "audio/panes/AudioWaveCtrl.h"
#include "audio/panes/PlayerNotice.h"
#include "audio/panes/WaveRulerCtrl.h"
#include "core/AppLogs.h"
#include "core/QmLogger.h"
#include "core/StringTable.h"
#include "recording/ZelFile.h"
#include "recording/ZelFileErase.h"
#include "recording/ZelFileLog.h"
#include "security/ZelRights.h"
#include "security/ZelSecurity.h"

namespace {

QString Text(int id) {
    return QString::fromStdString(LoadString(id));
}

// The player's buttons never fold away behind the tool bar's extension: on a small screen the
// speed slider gives way and the dock keeps room for all of them.
class WholeToolBar : public QToolBar {
public:
    using QToolBar::QToolBar;
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// The speed's text gives way on a narrow pane: the percentage alone, the whole text in its tip.
class SpeedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // The size hints depend on the text, so the layout is told to ask for them again after the
    // label has been fitted to its present width.
    void SetSpeed(const QString& full, const QString& brief) {
        m_full = full;
        m_brief = brief;
        setToolTip(full);
        Fit();
        updateGeometry();
    }
    const QString& FullText() const { return m_full; }
    // Both hints are measured from the stored texts and not from the one on show. Otherwise each
    // switch made by Fit would change the hints, and the layout could swing between the two texts.
    QSize sizeHint() const override { return Needs(m_full); }
    QSize minimumSizeHint() const override { return Needs(m_brief); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        Fit();
    }

private:
    // The width a text takes in the label's font with the margins on both sides; the height is
    // QLabel's own and does not depend on which text is asked about.
    QSize Needs(const QString& text) const {
        const QMargins margins = contentsMargins();
        return {
            fontMetrics().horizontalAdvance(text) + 2 * margin() + margins.left() + margins.right(),
            QLabel::minimumSizeHint().height()};
    }
    void Fit() { setText(width() >= Needs(m_full).width() ? m_full : m_brief); }

    QString m_full;
    QString m_brief;
};

}  // namespace

// The rights hooks fetch the security instance at each call, so an answer is as fresh as the
// question. The environment variable, by contrast, is read once here and settles which kind of
// output the device hook makes; each call of that hook makes a new one.
AudioPlayerPane::Hooks AudioPlayerPane::DefaultHooks() {
    Hooks hooks;
    hooks.hasRight = [](uint32_t mask) { return ZelSecurity::Instance()->HasRight(mask); };
    hooks.permitChange = [](uint32_t mask, const std::string& change) {
        return ZelSecurity::Instance()->PermitChange(mask, change);
    };
    hooks.hasFieldAccess = [](const std::string& field) {
        return ZelSecurity::Instance()->HasDataFieldAccess(field);
    };
    hooks.confirm = [](const QString& question) {
        return QMessageBox::question(nullptr, QString(), question,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    hooks.askBookmarkName = []() -> std::optional<QString> {
        bool ok = false;
        const QString name =
            QInputDialog::getText(nullptr, Text(219), Text(218), QLineEdit::Normal, QString(), &ok);
        // Cancelling gives no value, while OK on an empty field gives an empty name, which the
        // caller takes as a name.
        if (!ok)
            return std::nullopt;
        return name;
    };
    hooks.showError = [](const QString& text) { QMessageBox::warning(nullptr, QString(), text); };
    // SONNEX_SOUND_OUTPUT=null plays into nothing at real-time pace (machines without sound).
    if (qEnvironmentVariable("SONNEX_SOUND_OUTPUT") == QLatin1String("null"))
        hooks.device = [] { return std::make_unique<NullSoundOutput>(); };
    else
        hooks.device = [] { return std::make_unique<QtSoundOutput>(); };
    return hooks;
}

AudioPlayerPane::AudioPlayerPane(QWidget* parent, Hooks hooks)
    : QDockWidget(QStringLiteral("Player"), parent), m_hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("AudioPlayerPane"));
    // The engine has to exist before BuildLayout, which ends by passing the slider's speed to it,
    // and before Connect, which listens to it. It gets MayPlay as a callback, so it can ask for
    // the right itself at any later time.
    m_engine = std::make_unique<PlaybackEngine>(m_hooks.device, [this] { return MayPlay(); });
    BuildLayout();
    Connect();
    connect(&m_loader, &CallLoader::Loaded, this, &AudioPlayerPane::OnLoaded);
    UpdateTimeText();
    UpdateCommands();
}

AudioPlayerPane::~AudioPlayerPane() {
    // Playback ends while the pane's members are still whole, since the handlers connected to the
    // engine use them.
    m_engine->Stop();
}

// Asked afresh each time and not remembered, so a change of rights counts from the next command
// on. Without the hook the answer is no.
bool AudioPlayerPane::MayPlay() const {
    return m_hooks.hasRight && m_hooks.hasRight(ZelRight::kListenToCalls);
}

// Makes the action for a command and files it under its number in m_actions, where Action finds
// it. Triggering it runs RunCommand with that number, the same way in as for a command sent by
// another window.
QAction* AudioPlayerPane::AddCommand(int command, const QString& text,
                                     QStyle::StandardPixmap icon) {
    auto* action = new QAction(style()->standardIcon(icon), text, this);
    action->setData(command);
    connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    m_actions[command] = action;
    return action;
}

// Null for a number that BuildLayout has not registered. The lookups in this class use the six
// registered numbers, so they take the result unchecked.
QAction* AudioPlayerPane::Action(int command) const {
    const auto found = m_actions.find(command);
    return found == m_actions.end() ? nullptr : found->second;
}

void AudioPlayerPane::BuildLayout() {
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    m_wave = new AudioWaveCtrl(body);
    setFocusProxy(m_wave);  // a pane brought forward by the keyboard takes keys in its wave
    m_wave->setMinimumHeight(80);
    layout->addWidget(m_wave, 1);
    m_ruler = new WaveRulerCtrl(body);
    layout->addWidget(m_ruler);
    // A child of the wave and in no layout, so it lies over the waveform and takes no room from
    // it.
    m_notice = new PlayerNotice(m_wave);
    m_scroll = new QScrollBar(Qt::Horizontal, body);
    m_scroll->setVisible(false);  // shown only while zoomed in
    layout->addWidget(m_scroll);
    // The selection's length stands beside the time, so that a stretch can be measured.
    auto* times = new QHBoxLayout;
    times->addStretch(1);
    m_selection = new QLabel(body);
    m_selection->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    times->addWidget(m_selection);
    times->addSpacing(16);
    m_time = new QLabel(body);
    m_time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    times->addWidget(m_time);
    layout->addLayout(times);

    auto* controls = new QHBoxLayout;
    m_toolBar = new WholeToolBar(body);
    m_toolBar->addAction(AddCommand(kBack, QStringLiteral("Back"), QStyle::SP_MediaSkipBackward));
    m_toolBar->addAction(AddCommand(kPlay, QStringLiteral("Play"), QStyle::SP_MediaPlay));
    m_toolBar->addAction(AddCommand(kPause, QStringLiteral("Pause"), QStyle::SP_MediaPause));
    m_toolBar->addAction(AddCommand(kStop, QStringLiteral("Stop"), QStyle::SP_MediaStop));
    m_toolBar->addSeparator();
    m_toolBar->addAction(AddCommand(kErase, QStringLiteral("Erase"), QStyle::SP_TrashIcon));
    m_toolBar->addSeparator();
    m_toolBar->addAction(
        AddCommand(kAddBookmark, QStringLiteral("Add Bookmark"), QStyle::SP_FileDialogNewFolder));
    // Pause and bookmark from the keyboard wherever the focus is in the main window. Ctrl+Space
    // is the main window's own key: it plays or stops the player's call even while Play is
    // disabled (during playback), so Play only names it (one key bound twice would be dropped).
    const std::tuple<int, QKeySequence, bool> keys[] = {
        {kPlay, QKeySequence(Qt::CTRL | Qt::Key_Space), false},
        {kPause, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space), true},
        {kAddBookmark, QKeySequence(Qt::CTRL | Qt::Key_B), true},
    };
    for (const auto& [command, key, bound] : keys) {
        QAction* action = Action(command);
        // The tip names the key in every case, but the shortcut is set just for those the pane
        // owns.
        if (bound) {
            action->setShortcut(key);
            action->setShortcutContext(Qt::WindowShortcut);
        }
        action->setToolTip(action->text() + QStringLiteral(" (") +
                           key.toString(QKeySequence::NativeText) + QLatin1Char(')'));
    }
    controls->addWidget(m_toolBar);
    controls->addStretch(1);

    m_speed = new QSlider(Qt::Horizontal, body);
    m_speed->setRange(5, 20);  // tenths of normal speed
    m_speed->setSingleStep(1);
    m_speed->setPageStep(1);
    m_speed->setValue(10);
    m_speed->setMinimumWidth(60);
    m_speedText = new SpeedLabel(body);
    controls->addWidget(m_speedText);
    controls->addWidget(m_speed);
    layout->addLayout(controls);
    setWidget(body);

    m_menu = new QMenu(QStringLiteral("Player"), this);
    // The menu holds the same action objects as the toolbar, so UpdateCommands enables or disables
    // both at once.
    for (int command : {kBack, kPlay, kPause, kStop, kErase, kAddBookmark})
        m_menu->addAction(Action(command));
    // Called by hand because the slider is not connected yet; its value set above has reached
    // neither the engine nor the label.
    OnSpeedChanged(m_speed->value());
}

// Wires both directions: the engine's progress to the wave and texts, and the user's clicks,
// scrolling and speed back to the engine and the view. Needs the widgets and the engine to exist
// already.
void AudioPlayerPane::Connect() {
    PlaybackEngine* engine = m_engine.get();
    // The range is in place before it is shown, and the position starts at its beginning without
    // waiting for the first PositionChanged.
    connect(engine, &PlaybackEngine::Started, this, [this](qint64 start, qint64 end) {
        m_wave->SetPlayRange(start, end);
        m_wave->SetShowPlayRange(true);
        m_wave->SetPlayPhase(AudioWaveCtrl::kPlayPlaying);
        m_wave->SetPlayPosition(start);
    });
    connect(engine, &PlaybackEngine::RangeChanged, m_wave, &AudioWaveCtrl::SetPlayRange);
    connect(engine, &PlaybackEngine::PositionChanged, this, [this](qint64 position) {
        m_wave->SetPlayPosition(position);
        UpdateTimeText();
    });
    connect(engine, &PlaybackEngine::Stopped, this, [this] {
        m_wave->SetPlayPhase(AudioWaveCtrl::kPlayStopped);
        m_wave->SetShowPlayRange(false);
        UpdateTimeText();
    });
    // Stopped is left out of the phases here, since the Stopped signal's own handler sets that one
    // and hides the range.
    connect(engine, &PlaybackEngine::StateChanged, this, [this] {
        // A paused position blinks with the cursor.
        if (m_engine->GetState() == PlaybackEngine::State::Paused)
            m_wave->SetPlayPhase(AudioWaveCtrl::kPlayBlinking);
        else if (m_engine->GetState() == PlaybackEngine::State::Playing)
            m_wave->SetPlayPhase(AudioWaveCtrl::kPlayPlaying);
        UpdateCommands();
        UpdateTimeText();
    });

    // While playing or paused, a click moves the playback. When stopped it needs nothing here: the
    // wave's cursor is what OnPlay starts from.
    connect(m_wave, &AudioWaveCtrl::CursorClicked, this, [this](qint64 sample) {
        if (m_engine->GetState() != PlaybackEngine::State::Stopped)
            m_engine->Seek(sample);
    });
    connect(m_wave, &AudioWaveCtrl::CursorChanged, this, &AudioPlayerPane::UpdateTimeText);
    connect(m_wave, &AudioWaveCtrl::PlayRangeChanged, this, &AudioPlayerPane::UpdateTimeText);
    // Erase and Add Bookmark need a selection, so their state changes with it.
    connect(m_wave, &AudioWaveCtrl::SelectionChanged, this, &AudioPlayerPane::UpdateCommands);
    connect(m_wave, &AudioWaveCtrl::SelectionChanged, this, &AudioPlayerPane::UpdateSelectionText);
    connect(m_wave, &AudioWaveCtrl::ViewChanged, this, &AudioPlayerPane::OnViewChanged);
    // Moving the bar moves the view, which reports back through ViewChanged to OnViewChanged; that
    // one sets the bar with its signals blocked, so the round ends there.
    connect(m_scroll, &QScrollBar::valueChanged, this,
            [this](int value) { m_wave->SetViewStart(value); });
    connect(m_speed, &QSlider::valueChanged, this, &AudioPlayerPane::OnSpeedChanged);
}

// The bar counts in samples. With 80000 samples and 20000 in view from 30000, it runs 0 to 60000,
// pages by 20000, steps by 2000 and stands at 30000. With the whole call in view its range is 0
// and it is hidden.
void AudioPlayerPane::OnViewChanged(qint64 start, qint64 length, qint64 count) {
    m_ruler->SetView(start, length);
    // Without this, setRange could cut the old value to the new range and send it back as a
    // scroll, moving the view before the right value is set below.
    const QSignalBlocker blocker(m_scroll);
    m_scroll->setRange(0, static_cast<int>(std::max<qint64>(0, count - length)));
    m_scroll->setPageStep(static_cast<int>(std::max<qint64>(1, length)));
    // A tenth of the view, but at least 1: a view of 9 samples would give 0 and the arrows would
    // do nothing.
    m_scroll->setSingleStep(static_cast<int>(std::max<qint64>(1, length / 10)));
    m_scroll->setValue(static_cast<int>(start));
    m_scroll->setVisible(length < count);
}

void AudioPlayerPane::OnSpeedChanged(int position) {
    const int percent = PlaybackFeed::SpeedFromSliderPosition(position);
    m_engine->SetSpeed(percent);
    // The cast holds because BuildLayout makes this label as a SpeedLabel; the member is a plain
    // QLabel since the class is local to this file.
    static_cast<SpeedLabel*>(m_speedText)
        ->SetSpeed(QString::fromStdString(FormatPlaybackSpeed(percent)),
                   QStringLiteral("%1%").arg(percent));
}

QString AudioPlayerPane::SpeedText() const {
    // The full text even when a narrow pane shows the percentage alone.
    return static_cast<SpeedLabel*>(m_speedText)->FullText();
}

QString AudioPlayerPane::TimeText() const {
    return m_time->text();
}

QString AudioPlayerPane::SelectionText() const {
    return m_selection->text();
}

void AudioPlayerPane::UpdateSelectionText() {
    m_selection->setText(m_wave->HasSelection()
                             ? QStringLiteral("Selection ") +
                                   QString::fromStdString(FormatPlayerTime(
                                       m_wave->SelectionEnd() - m_wave->SelectionStart()))
                             : QString());
}

// Shows the cursor while stopped, which is where playback would begin without a selection, and the
// play position while playing or paused. A negative position counts as 0.
void AudioPlayerPane::UpdateTimeText() {
    const bool stopped = m_engine->GetState() == PlaybackEngine::State::Stopped;
    const int64_t position = stopped ? m_wave->Cursor() : m_wave->PlayPosition();
    m_time->setText(QString::fromStdString(
        FormatPlayerTimeText(std::max<int64_t>(0, position), m_wave->SampleCount())));
}

// Works out each button from rights, engine state, samples and selection, keeping no state of its
// own, so it may be called at any time once BuildLayout has run. Play stays enabled while paused,
// when it resumes. Erase and Add Bookmark do not depend on the engine's state but need a selection
// and a loaded file's path.
void AudioPlayerPane::UpdateCommands() {
    const PlaybackEngine::State state = m_engine->GetState();
    const bool play = MayPlay();
    const bool stopped = state == PlaybackEngine::State::Stopped;
    const bool playing = state == PlaybackEngine::State::Playing;
    const bool paused = state == PlaybackEngine::State::Paused;
    const bool loaded = m_wave->SampleCount() > 0;
    const bool selected = loaded && m_wave->HasSelection();
    Action(kBack)->setEnabled(play && stopped);
    Action(kPlay)->setEnabled(play && loaded && (stopped || paused));
    Action(kPause)->setEnabled(play && playing);
    Action(kStop)->setEnabled(play && (playing || paused));
    Action(kErase)->setEnabled(m_hooks.hasRight && m_hooks.hasRight(ZelRight::kEraseAudio) &&
                               selected && !m_path.isEmpty());
    // A bookmark is written into the recording, which needs the right to change it.
    Action(kAddBookmark)
        ->setEnabled(m_hooks.hasFieldAccess && m_hooks.hasFieldAccess("Bookmark") &&
                     m_hooks.hasRight && m_hooks.hasRight(ZelRight::kModifyCallFiles) && selected &&
                     !m_path.isEmpty());
}

void AudioPlayerPane::RunCommand(int command) {
    // Rights may have changed since the last refresh, and the erase and bookmark cases below rely
    // on the enabled state being current.
    UpdateCommands();
    switch (command) {
        case kBack:
            if (MayPlay() && m_engine->GetState() == PlaybackEngine::State::Stopped) {
                m_wave->ClearSelection();
                m_wave->SetCursor(0);
            }
            break;
        case kPlay:
            // Asked to play a call still loading (a double click in a list): play it when ready.
            if (m_loader.Busy())
                m_playWhenLoaded = true;
            else
                OnPlay();
            break;
        case kPause:
            if (MayPlay())
                m_engine->Pause();
            break;
        case kStop:
            if (MayPlay())
                m_engine->Stop();
            break;
        case kErase:
            if (Action(kErase)->isEnabled())
                OnErase();
            break;
        case kAddBookmark:
            if (Action(kAddBookmark)->isEnabled())
                OnAddBookmark();
            break;
        default:
            break;
    }
    UpdateCommands();
}

// What Play means depends on the state: it stops a playing call, resumes a paused one, and
// otherwise plays the selection or, without one, from the cursor to the end. The first case is
// reached from outside the button, which is disabled during playback.
void AudioPlayerPane::OnPlay() {
    if (!MayPlay())
        return;
    switch (m_engine->GetState()) {
        case PlaybackEngine::State::Playing:
            m_engine->Stop();
            break;
        case PlaybackEngine::State::Paused:
            m_engine->Resume();
            break;
        case PlaybackEngine::State::Stopped:
            if (m_wave->HasSelection())
                m_engine->Play(m_wave->SelectionStart(), m_wave->SelectionEnd());
            else
                m_engine->Play(m_wave->Cursor(), m_wave->SampleCount());
            break;
    }
}

// The old call is emptied at once and not when the new one arrives, so no command can act on the
// old recording while the new one loads. This also drops a pending wish to play, so play has to be
// asked for after the selection.
void AudioPlayerPane::OnCallSelected(const QString& path) {
    OnCallCleared();
    m_loader.Request(path);
}

// Does nothing without samples. Both ends are cut to the call and may come in either order: with
// 80000 samples, 70000 to 90000 selects 70000 to 80000 and puts the cursor at 70000. A view of 0
// to 20000 does not hold that sample, so it is asked to start there.
void AudioPlayerPane::SelectRange(qint64 start, qint64 end) {
    const int64_t count = m_wave->SampleCount();
    if (count == 0)
        return;
    start = std::clamp<int64_t>(start, 0, count);
    end = std::clamp<int64_t>(end, 0, count);
    m_wave->SetSelection(start, end);
    m_wave->SetCursor(std::min(start, end));
    // A zoomed view moves to show where the range begins.
    const WaveView view = m_wave->View();
    if (std::min(start, end) < view.start || std::min(start, end) >= view.start + view.length)
        m_wave->SetViewStart(std::min(start, end));
}

void AudioPlayerPane::PlaySelectionUnlessPlaying() {
    if (!MayPlay() || m_engine->GetState() == PlaybackEngine::State::Playing)
        return;
    // A paused call is stopped first, because OnPlay would otherwise resume it from where it was
    // paused and not start at the selection.
    if (m_engine->GetState() == PlaybackEngine::State::Paused)
        m_engine->Stop();
    OnPlay();
    UpdateCommands();
}

QLabel* AudioPlayerPane::Notice() const {
    return m_notice;
}

void AudioPlayerPane::OnLoaded(const CallLoader::Call& call) {
    if (!call.ok) {
        // Emptied before the reason is shown, since OnCallCleared also clears the notice. It drops
        // the wish to play as well, so a failed call does not leave it to the next one.
        OnCallCleared();
        m_notice->Show(CallLoader::ProblemText(call));
        emit CallLoaded(call.path, false);
        return;
    }
    // Shown for a good load too: the text then tells of a call that plays in part, or is empty and
    // takes away an older notice.
    m_notice->Show(CallLoader::ProblemText(call));
    m_path = call.path;
    m_wave->SetSamples(call.samples, *call.summary);
    m_wave->SetBookmarks(call.bookmarks);
    m_engine->Load(call.samples, call.path.toStdString());
    UpdateTimeText();
    UpdateCommands();
    emit CallLoaded(call.path, true);
    // Read after CallLoaded has gone out, so a listener that answers at once by selecting a range
    // or clearing the call is heeded. The flag is reset before playing and so serves a single
    // load.
    if (std::exchange(m_playWhenLoaded, false))
        OnPlay();
}

void AudioPlayerPane::OnCallCleared() {
    // The loader comes first, so that a call still on its way does not fill the pane again. The
    // texts and buttons are refreshed last, when the wave, the engine and the path are all empty.
    m_loader.Cancel();
    m_playWhenLoaded = false;
    m_engine->Clear();
    m_path.clear();
    m_wave->SetBookmarks({});
    m_wave->SetSamples(nullptr, 0);
    m_notice->Show({});
    UpdateTimeText();
    UpdateCommands();
}

// With neither hook set the change is refused.
bool AudioPlayerPane::Permit(uint32_t mask, const std::string& change) const {
    if (m_hooks.permitChange)
        return m_hooks.permitChange(mask, change);
    return m_hooks.hasRight && m_hooks.hasRight(mask);
}

// Erases the selected stretch from the recording and then from what is shown and played. The right
// is checked before the question is asked, and without a confirm hook nothing is erased.
void AudioPlayerPane::OnErase() {
    const std::string path = m_path.toStdString();
    if (!Permit(ZelRight::kEraseAudio, "erase audio of '" + path + "'"))
        return;
    if (!m_hooks.confirm || !m_hooks.confirm(Text(344)))
        return;
    // Stopped after the user has agreed, so playback goes on through the question and a No leaves
    // it undisturbed.
    m_engine->Stop();
    ZelFile file;
    try {
        if (!file.Open(path)) {
            MainLog()->Log("Player - *** ERROR ** Cannot open file while erasing audio in %s.\n",
                           path.c_str());
            return;
        }
        // A copy of the samples is worked on, so when the erase fails or throws, the wave and the
        // engine still hold the audio they had.
        std::vector<int16_t> samples = m_wave->Samples();
        if (!EraseAudioSegment(file, samples, m_wave->SelectionStart(), m_wave->SelectionEnd())) {
            file.Close(false);
            return;
        }
        // Kept across the change of samples so that the cursor stays where the user left it.
        const int64_t cursor = m_wave->Cursor();
        // The wave and the engine share this one buffer. The wave gets it first because the
        // engine's call moves it away.
        SharedSamples erased = MakeSharedSamples(std::move(samples));
        m_wave->SetSamples(erased);
        m_wave->SetCursor(cursor);
        m_engine->ReplaceSamples(std::move(erased));
        file.Close(false);
    } catch (const std::exception&) {
        MainLog()->Log("Player - *** ERROR ** Cannot open file while erasing audio in %s.\n",
                       path.c_str());
        return;
    }
    // Reached on success alone and after the file is closed, so a listener may open the recording.
    emit AudioErased(m_path);
}

// Adds a bookmark over the selection and saves the recording. The right is settled before the name
// is asked for, so a refused user does not type one in vain.
void AudioPlayerPane::OnAddBookmark() {
    const std::string path = m_path.toStdString();
    if (!m_hooks.askBookmarkName ||
        !Permit(ZelRight::kModifyCallFiles, "add a bookmark to '" + path + "'"))
        return;
    const std::optional<QString> name = m_hooks.askBookmarkName();
    if (!name)
        return;
    const std::string text = name->toStdString();
    std::vector<Bookmark> bookmarks;
    try {
        ZelFile file;
        if (!file.Open(path)) {
            MainLog()->Log("Player - *** ERROR *** Cannot open file '%s'.\n", path.c_str());
            return;
        }
        // The list is read from the file and not from the wave, then written back whole with the
        // new entry at its end, so bookmarks already in the recording are kept.
        file.GetBookmarks(bookmarks);
        bookmarks.push_back({text, m_wave->SelectionStart(), m_wave->SelectionEnd()});
        file.SetBookmarks(bookmarks);
        MainLog()->Log("Player - Adding bookmark to file '%s'.\n", path.c_str());
        LogSecurity("Player - Adding bookmark to file '%s'.\n", path.c_str());
        LogToFile(file, "Added bookmark '%s'.", text.c_str());
        // A failed save is turned into an exception so that it shares the error message and log
        // entry below. The wave gets its bookmarks after this point and so does not show one that
        // was not saved.
        if (!file.Save())
            throw std::runtime_error("save failed");
        m_wave->SetBookmarks(bookmarks);
        file.Close(true);
    } catch (const std::exception&) {
        if (m_hooks.showError)
            m_hooks.showError(Text(220));
        MainLog()->Log("Player - Could not add bookmark to file '%s'.\n", path.c_str());
        return;
    }
    // The list is declared outside the try block so that it can be sent here, once the file is
    // closed.
    emit BookmarksChanged(m_path, bookmarks);
}

void AudioPlayerPane::closeEvent(QCloseEvent* event) {
    // Closing a dock hides it by default and does not destroy it, so without this the call would
    // play on out of sight.
    m_engine->Stop();
    QDockWidget::closeEvent(event);
}
