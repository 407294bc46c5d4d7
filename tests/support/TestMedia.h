#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

// A short clip made with ffmpeg for player tests: a test picture, a Chinese AAC and a
// Vietnamese EAC3 audio track, Vietnamese and English subtitles. Empty text on failure.
inline QString makeTestClip(const QDir &folder, int seconds = 6)
{
    const QString subtitles = folder.filePath("vie.srt");
    QFile srt(subtitles);
    if (!srt.open(QIODevice::WriteOnly))
        return {};
    srt.write("1\n00:00:00,000 --> 00:00:02,000\nXin chào\n");
    srt.close();
    const QString clip = folder.filePath("clip.mkv");
    const QString duration = QString::number(seconds);
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y",
                            "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=" + duration,
                            "-f", "lavfi", "-i", "sine=frequency=440:duration=" + duration,
                            "-f", "lavfi", "-i", "sine=frequency=660:duration=" + duration,
                            "-i", subtitles, "-i", subtitles,
                            "-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:s", "-map", "4:s",
                            "-c:v", "libx264", "-preset", "ultrafast", "-g", "25",
                            "-c:a:0", "aac", "-c:a:1", "eac3", "-c:s", "srt",
                            "-metadata:s:a:0", "language=chi", "-metadata:s:a:0", "title=Trung",
                            "-metadata:s:a:1", "language=vie", "-metadata:s:a:1", "title=Thuyết minh",
                            "-metadata:s:s:0", "language=vie", "-metadata:s:s:1", "language=eng", "-t", duration,
                            clip});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return clip;
}

// A clip for key-frame tests: its red level is ten times the time in seconds (so a frame
// tells its own time), a key frame every `keySeconds` and none between, B-frames on, and a
// sine tone. The container follows the file name's suffix. False on failure.
inline bool makeRampClip(const QString &path, int seconds, int keySeconds, const QString &size = "320x180")
{
    const QString duration = QString::number(seconds);
    const QString gop = QString::number(keySeconds * 25);
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y",
                            "-f", "lavfi", "-i", "color=c=black:s=" + size + ":r=25:d=" + duration
                                                     + ",format=rgb24,geq=r='10*T':g=64:b=64",
                            "-f", "lavfi", "-i", "sine=frequency=440:duration=" + duration,
                            "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                            "-g", gop, "-keyint_min", gop, "-sc_threshold", "0",
                            "-c:a", "aac", "-t", duration, path});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
}
