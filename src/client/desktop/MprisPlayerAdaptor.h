/*
 * Declares the D-Bus face of the player. Qt exports the properties, public slots and signal under
 * the interface named in the class info, so their names are part of the protocol and renaming one
 * breaks clients. Getters and slots lead to a NowPlaying held by reference, while a stored
 * snapshot tells what was already announced.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QVariantMap>

class NowPlaying;

// MPRIS's player interface over NowPlaying. Its properties change through the standard
// PropertiesChanged signal (Position excepted, which clients read, as MPRIS says), and
// position jumps through Seeked.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    // `object` becomes the parent and deletes the adaptor, so create it with new. `nowPlaying` is
    // not owned and must outlive it.
    MprisPlayerAdaptor(QObject *object, NowPlaying &nowPlaying);

    QString playbackStatus() const;
    QVariantMap metadata() const;
    qlonglong position() const;
    double rate() const;
    void setRate(double rate);
    double minimumRate() const;
    double maximumRate() const;
    double volume() const;
    void setVolume(double volume);
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    bool canControl() const { return true; }

public Q_SLOTS:
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    // The offset is relative and may be negative, while SetPosition takes an absolute position.
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath &trackId, qlonglong position);

Q_SIGNALS:
    void Seeked(qlonglong position);

private:
    // Sends PropertiesChanged for what differs from what clients were last told.
    void announceChanges();

    NowPlaying &m_nowPlaying;
    // Property values by D-Bus name, replaced as a whole at each announcement.
    QVariantMap m_announced;
};
