#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Media generated with ffmpeg for the demo: small clips with an intro section, four audio
// tracks (chi EAC3, chi AAC, vie AAC, jpn AAC) and two subtitle tracks (vie, eng), and one
// numbered poster per title. Files that exist already are kept.
class DemoMedia
{
public:
    struct Clip
    {
        QString filename;
        int seconds = 0;
        int introSeconds = 0;
        // {"start","end","next"} matching the clip's intro and ending.
        QJsonObject skipTimes() const;
    };

    static const QList<Clip> Clips;

    // Clips go to `clipsDir`, posters to `postersDir` as poster-001.png...
    void generate(const QString &clipsDir, const QString &postersDir, int posterCount) const;
    static QString posterName(int index);

private:
    void makeClip(const QString &dir, const Clip &clip, int number) const;
    void makePosters(const QString &dir, int count) const;
    static void ffmpeg(const QStringList &arguments);
};
