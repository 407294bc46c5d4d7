/*
 * Builds the demo's video clips and poster images by running ffmpeg on generated colours, test
 * patterns and tones, so no source footage is needed. generate() is the entry: it makes the
 * folders, then calls makeClip() or makePosters() for what is not there yet. Both do their
 * rendering through ffmpeg(), which blocks and throws std::runtime_error when a run fails. The
 * Clips table drives file names and lengths, and skipTimes() reports the same introSeconds that
 * the picture is built with.
 */
#include "backend/DemoMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <stdexcept>

// Two short clips for quick checks and one long enough for a counted view (60 s).
const QList<DemoMedia::Clip> DemoMedia::Clips{
    {"clip-1.mkv", 8, 3},
    {"clip-2.mkv", 8, 2},
    {"clip-3.mkv", 75, 5},
};

QJsonObject DemoMedia::Clip::skipTimes() const
{
    return QJsonObject{{"start", 0}, {"end", introSeconds}, {"next", 2}};
}

// Pads to at least three digits: 7 gives poster-007.png, 1000 gives poster-1000.png. It has to
// agree with the pattern in makePosters(), since generate() looks for posters by this name.
QString DemoMedia::posterName(int index)
{
    return QStringLiteral("poster-%1.png").arg(index, 3, 10, QLatin1Char('0'));
}

void DemoMedia::ffmpeg(const QStringList &arguments)
{
    QProcess process;
    // ffmpeg reports on stderr; merging it into stdout lets readAll() below put that text into the
    // exception.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("ffmpeg", QStringList{"-hide_banner", "-nostdin", "-v", "error", "-y"} + arguments);
    if (!process.waitForStarted())
        throw std::runtime_error("ffmpeg is not installed (scripts/setup installs it)");
    process.waitForFinished(300000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("ffmpeg failed: " + process.readAll().trimmed().toStdString());
}

static void writeSubtitles(const QString &path, int seconds, const QString &line)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    QString text;
    // Cues last two seconds and start every three, and the last must end within the clip: 8
    // seconds give 0-2, 3-5 and 6-8. The hour is fixed at 00, so clips must stay under an hour.
    for (int at = 0, index = 1; at + 2 <= seconds; at += 3, ++index)
        text += QStringLiteral("%1\n00:%2:%3,000 --> 00:%4:%5,000\n%6 %1\n\n")
                    .arg(index)
                    .arg(at / 60, 2, 10, QLatin1Char('0')).arg(at % 60, 2, 10, QLatin1Char('0'))
                    .arg((at + 2) / 60, 2, 10, QLatin1Char('0')).arg((at + 2) % 60, 2, 10, QLatin1Char('0'))
                    .arg(line);
    file.write(text.toUtf8());
}

void DemoMedia::makeClip(const QString &dir, const Clip &clip, int number) const
{
    QTemporaryDir scratch;
    const QString vie = scratch.filePath("vie.srt");
    const QString eng = scratch.filePath("eng.srt");
    writeSubtitles(vie, clip.seconds, "Phụ đề tiếng Việt, dòng");
    writeSubtitles(eng, clip.seconds, "English subtitle, line");
    // The intro is part of the total: clip-1 has 8 seconds with 3 of intro, which leaves 5 here.
    const QString main = QString::number(clip.seconds - clip.introSeconds);
    QStringList args{
        "-f", "lavfi", "-i", QStringLiteral("color=c=0x7a1020:s=320x180:r=10:d=%1").arg(clip.introSeconds),
        "-f", "lavfi", "-i", "testsrc2=s=320x180:r=10:d=" + main,
    };
    const int tones[] = {220, 330, 440, 550};
    for (int tone : tones)
        args += {"-f", "lavfi", "-i", QStringLiteral("sine=f=%1:d=%2").arg(tone).arg(clip.seconds)};
    // Inputs count from 0 in the order added: 0 intro, 1 main picture, 2 to 5 the tones, 6 and 7
    // the subtitles. The -map numbers and the per-track codec and language options rely on that
    // order. -f matroska is needed because the .part name tells ffmpeg no format.
    args += {"-i", vie, "-i", eng,
             "-filter_complex",
             QStringLiteral("[0]drawtext=text='INTRO':fontsize=40:fontcolor=white:x=(w-tw)/2:y=(h-th)/2[intro];"
                            "[1]drawtext=text='CLIP %1':fontsize=24:fontcolor=white:x=10:y=10[main];"
                            "[intro][main]concat=n=2:v=1:a=0[v]").arg(number),
             "-map", "[v]", "-map", "2", "-map", "3", "-map", "4", "-map", "5", "-map", "6", "-map", "7",
             "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "10",
             "-c:a:0", "eac3", "-c:a:1", "aac", "-c:a:2", "aac", "-c:a:3", "aac", "-b:a", "64k", "-ar", "48000",
             "-c:s", "srt",
             "-metadata:s:a:0", "language=chi", "-metadata:s:a:0", "title=Tiếng Trung",
             "-metadata:s:a:1", "language=chi", "-metadata:s:a:1", "title=Tiếng Trung",
             "-metadata:s:a:2", "language=vie", "-metadata:s:a:2", "title=Thuyết Minh",
             "-metadata:s:a:3", "language=jpn", "-metadata:s:a:3", "title=Tiếng Nhật",
             "-metadata:s:s:0", "language=vie", "-metadata:s:s:0", "title=Tiếng Việt",
             "-metadata:s:s:1", "language=eng", "-metadata:s:s:1", "title=English",
             "-f", "matroska", scratch.filePath("clip.part")};
    ffmpeg(args);
    // Moved into place only when complete, so an interrupted seed never leaves half a clip.
    if (!QFile::rename(scratch.filePath("clip.part"), dir + '/' + clip.filename)
        && !(QFile::copy(scratch.filePath("clip.part"), dir + '/' + clip.filename)))
        throw std::runtime_error("cannot store " + clip.filename.toStdString());
}

// Frame n, counted from 0, shows n+1, and files are numbered from 1, so picture and file name
// agree.
void DemoMedia::makePosters(const QString &dir, int count) const
{
    // One run renders every poster as one frame of a hue-rotating colour with its number.
    ffmpeg({"-f", "lavfi", "-i", QStringLiteral("color=c=0x2a6f97:s=240x360:r=1:d=%1").arg(count),
            "-vf", "hue=h=t*47:s=1.5,drawtext=text='%{eif\\:n+1\\:d}':fontsize=96:fontcolor=white:x=(w-tw)/2:y=(h-th)/2",
            "-frames:v", QString::number(count), "-start_number", "1", dir + "/poster-%03d.png"});
}

void DemoMedia::generate(const QString &clipsDir, const QString &postersDir, int posterCount) const
{
    QDir().mkpath(clipsDir);
    QDir().mkpath(postersDir);
    for (int i = 0; i < Clips.size(); ++i) {
        if (!QFileInfo::exists(clipsDir + '/' + Clips[i].filename))
            makeClip(clipsDir, Clips[i], i + 1);
    }
    // Only the last poster is looked for. If the catalogue grows from 40 to 41 titles,
    // poster-041.png is missing and all 41 are rendered again over the old ones.
    if (!QFileInfo::exists(postersDir + '/' + posterName(posterCount)))
        makePosters(postersDir, posterCount);
}
