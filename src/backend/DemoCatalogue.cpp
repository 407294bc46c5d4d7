/*
 * Generates a made-up catalogue for demonstrations, in the record form the importer takes.
 * titles() expands the franchise tables into TitleShape entries, one per season or film, and
 * record() turns each shape into JSON. Variety comes from a record's position in the list through
 * remainders, not from chance, so the same tables give the same choices. Inserting or reordering
 * entries therefore shifts the flags, formats, clips and posters of the records after them.
 */
#include "backend/DemoCatalogue.h"

#include "backend/DemoMedia.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Version keys. They appear in versions_json, in the episode keys and in the available_label_
// member names, so the spelling has to agree in all three; using the constants ensures that.
constexpr auto Free = "Vietsub";
constexpr auto Vip = "Thuyết_Minh";

// One table row, expanded by addSeries() into as many titles as it has seasons. The texts are
// UTF-8 literals and go through fromUtf8() before use.
struct Franchise
{
    const char *name;
    const char *english;
    int seasons;
    int episodesPerSeason;
    QStringList genres;
};

// Chinese animation ("Hoạt Hình Trung Quốc") and anime, with their season counts.
const QList<Franchise> Donghua{
    {"Kiếm Vũ Thiên Hà", "Sword Rain of the Galaxy", 4, 26, {"Hành động", "Tiên hiệp"}},
    {"Huyền Thiên Đạo Tôn", "Lord of the Mystic Heaven", 3, 52, {"Tiên hiệp", "Phiêu lưu"}},
    {"Tinh Hà Cửu Chuyển", "Nine Turns of the Star River", 3, 12, {"Huyền huyễn", "Hành động"}},
    {"Thanh Vân Kiếm Khách", "Swordsman of the Azure Clouds", 2, 24, {"Võ hiệp", "Hành động"}},
    {"Vạn Cổ Thần Y", "Divine Healer of Ages", 2, 20, {"Huyền huyễn", "Hài"}},
    {"Lôi Đình Chiến Thần", "Thunder War God", 3, 16, {"Hành động", "Chiến đấu"}},
    {"Linh Vực Phong Vân", "Storms of the Spirit Realm", 2, 30, {"Tiên hiệp", "Tình cảm"}},
    {"Băng Hỏa Ma Trù", "The Ice and Fire Chef", 1, 12, {"Hài", "Ẩm thực"}},
    {"Đạo Tâm Vĩnh Hằng", "Eternal Dao Heart", 2, 40, {"Tiên hiệp", "Hành động"}},
    {"Thiên Quân Bất Diệt", "The Undying Sky Lord", 2, 14, {"Huyền huyễn", "Phiêu lưu"}},
    {"Ngọc Long Truyền Kỳ", "Legend of the Jade Dragon", 3, 10, {"Thần thoại", "Phiêu lưu"}},
    {"Phượng Hoàng Tái Sinh", "Phoenix Reborn", 1, 36, {"Tình cảm", "Cổ trang"}},
    {"Thần Điêu Cửu Thiên", "Divine Eagle of Nine Heavens", 3, 20, {"Võ hiệp", "Phiêu lưu"}},
    {"Tuyết Sơn Phi Hồ", "Fox of the Snow Mountain", 2, 16, {"Võ hiệp", "Tình cảm"}},
    {"Mộng Hồi Đại Đường", "Dreams of the Great Tang", 2, 24, {"Cổ trang", "Hài"}},
    {"Vô Thượng Thần Đế", "The Supreme God Emperor", 3, 60, {"Huyền huyễn", "Hành động"}},
    {"Thiên Hạ Đệ Nhất Tiêu", "The Finest Escort Under Heaven", 1, 12, {"Võ hiệp", "Hài"}},
    // Three seasons that a search for "thanh guom" finds and folds into one collection.
    {"Thanh Gươm Trảm Nguyệt", "The Moon-Cleaving Blade", 3, 12, {"Võ hiệp", "Hành động"}},
};

// Rows are also picked by position: titles() uses rows 1 and 3 for films and row 1 for the OVA, so
// moving rows changes which series get them.
const QList<Franchise> Anime{
    {"Học Viện Ánh Sao", "Starlight Academy", 3, 12, {"Học đường", "Hài"}},
    {"Thợ Săn Bóng Đêm", "Night Hunters", 4, 13, {"Hành động", "Siêu nhiên"}},
    {"Biệt Đội Robot Xanh", "Blue Robot Squad", 2, 24, {"Khoa học viễn tưởng", "Mecha"}},
    {"Ngôi Sao Đỏ", "The Red Star", 2, 12, {"Thể thao", "Học đường"}},
    {"Mùa Hè Ở Đảo Nhỏ", "Summer on the Little Island", 1, 12, {"Đời thường", "Tình cảm"}},
    {"Kiếm Sĩ Lang Thang", "The Wandering Swordsman", 3, 25, {"Hành động", "Lịch sử"}},
    {"Nhật Ký Pháp Sư Tập Sự", "Diary of an Apprentice Mage", 2, 12, {"Phép thuật", "Hài"}},
    {"Cô Gái Đến Từ Mặt Trăng", "The Girl from the Moon", 1, 24, {"Tình cảm", "Khoa học viễn tưởng"}},
    {"Quán Trọ Cuối Đường", "The Inn at the End of the Road", 2, 10, {"Đời thường", "Ẩm thực"}},
    {"Đội Bóng Chuyền Sấm Sét", "Thunderbolt Volleyball", 3, 24, {"Thể thao", "Hài"}},
    {"Linh Hồn Cổ Kiếm", "Soul of the Ancient Blade", 2, 26, {"Hành động", "Siêu nhiên"}},
    {"Vương Quốc Mèo Mây", "Kingdom of Cloud Cats", 2, 12, {"Gia đình", "Phép thuật"}},
    {"Ban Nhạc Mùa Xuân", "The Spring Band", 2, 13, {"Âm nhạc", "Học đường"}},
    {"Hiệp Sĩ Thép", "Steel Knights", 3, 24, {"Mecha", "Hành động"}},
    {"Thám Tử Tuổi Teen", "The Teen Detective", 2, 22, {"Trinh thám", "Học đường"}},
};

// For these rows titles() reads the names and genres; the season and episode counts fill the
// struct, while addFilm() relies on the defaults of TitleShape.
const QList<Franchise> Films{
    {"Hành Trình Về Phương Đông", "Journey to the East", 1, 1, {"Phiêu lưu", "Gia đình"}},
    {"Đêm Hội Đèn Lồng", "Night of the Lantern Festival", 1, 1, {"Tình cảm", "Lãng mạn"}},
    {"Bầu Trời Không Lặng Gió", "A Sky Without Calm", 1, 1, {"Chính kịch"}},
    {"Kẻ Gác Đền Cuối Cùng", "The Last Temple Guard", 1, 1, {"Hành động", "Cổ trang"}},
    {"Chuyến Tàu Ngân Hà", "The Galaxy Train", 1, 1, {"Khoa học viễn tưởng", "Gia đình"}},
    {"Lời Hứa Dưới Mưa Sao Băng", "A Promise Under the Meteor Shower", 1, 1, {"Tình cảm"}},
    {"Thanh Gươm Và Ánh Trăng", "The Blade and the Moonlight", 1, 1, {"Võ hiệp", "Tình cảm"}},
    {"Truyền Thuyết Về Người Kiếm Khách Cô Độc Và Bảy Ngọn Núi Thiêng Nơi Biên Cương Phía Bắc Xa Xôi",
     "The Legend of the Lonely Swordsman and the Seven Sacred Mountains of the Far Northern Frontier", 1, 1,
     {"Võ hiệp", "Phiêu lưu"}},
};

// The audio-language kinds the cards tell apart, subtitles first; films name their kind too.
const QList<const char *> SeriesFormats{"Vietsub", "Vietsub, Thuyết Minh", "Thuyết Minh, Lồng Tiếng, Vietsub",
                                        "VIETSUB/TM", "Lồng Tiếng"};
// Chosen by index modulo the list size, so entries can be added without touching record().
const QList<const char *> FilmFormats{"Movie, Vietsub", "Điện Ảnh, Thuyết Minh", "Movie, Vietsub, Lồng Tiếng"};

// Every video flag a card shows (60FPS, HDR, REMAKE, 10BIT), alone and together.
QString videoFlags(int index)
{
    // The tests run in order and the first match wins: index 10 fits this one and the next (10 % 7
    // is 3) and gets the first. Index 3 gives "1080p Remake", 2 gives "4K HDR", 4 the mixed
    // spelling, and 6 falls through to SDR.
    if (index % 5 == 0)
        return QStringLiteral("1080p 10Bit HDR 60FPS");
    if (index % 7 == 3)
        return QStringLiteral("1080p Remake");
    if (index % 6 == 2)
        return QStringLiteral("4K HDR");
    if (index % 9 == 4)
        return QStringLiteral("1080p 60 fps, Remake, 10 bit");
    return QStringLiteral("1080p SDR");
}

// Makes an ASCII key from a Vietnamese name: "Đạo Tâm Vĩnh Hằng" becomes "dao-tam-vinh-hang".
// Codes and linked keys are built from it, so changing the rules changes the identity of the
// titles.
QString slug(const QString &name)
{
    // Decomposition splits a letter from its accents, and the ASCII test below then drops the
    // accents. The letter đ has no decomposition, so it is replaced by hand or it would vanish.
    QString folded = name.normalized(QString::NormalizationForm_D);
    folded.replace(QChar(0x0111), 'd').replace(QChar(0x0110), 'D');
    QString out;
    for (const QChar c : folded) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            out += c.toLower();
        else if (c.isSpace() && !out.endsWith('-'))
            out += '-';
    }
    return out;
}

QJsonArray textArray(const QStringList &texts)
{
    QJsonArray array;
    for (const QString &text : texts)
        array.append(text);
    return array;
}

// Counts from 1, so 3 gives "1", "2", "3". record() calls last() on such a list, so the count must
// be at least 1.
QStringList numberedLabels(int count)
{
    QStringList labels;
    for (int i = 1; i <= count; ++i)
        labels.append(QString::number(i));
    return labels;
}

// The step between a franchise row and its JSON record. linked is the key that seasons and films
// of one series share, while code is a title's own. aired must lie between 1 and episodeCount; the
// defaults describe a film.
struct TitleShape
{
    QString code;
    QString name;
    QString english;
    QString group;
    QString linked;
    int season = 1;
    int seasons = 1;
    int episodeCount = 1;
    int aired = 1; // episodes out so far
    bool film = false;
    QStringList genres;
};

// Builds one import record; index is the title's place in the full list and drives the variations.
// For index 6, with 34 of 52 episodes aired, there are 34 free labels and 34 - 6 % 4 = 32 VIP
// ones, the year is 2022 and the status is ongoing.
QJsonObject record(const TitleShape &shape, int index)
{
    const QStringList freeLabels = shape.film ? QStringList{"Full"} : numberedLabels(shape.aired);
    // The voice-over lags the subtitles by a few episodes.
    const QStringList vipLabels = shape.film ? QStringList{"Full"} : numberedLabels(qMax(1, shape.aired - index % 4));
    const bool ongoing = shape.aired < shape.episodeCount;

    QJsonObject vipVersion{{"access", "vip"}};
    // In every third record, films aside, the newest VIP episode is marked as a teaser; for index
    // 6 that is episode "32".
    if (!shape.film && index % 3 == 0)
        vipVersion.insert("episodes_map", QJsonObject{{vipLabels.last(), QJsonObject{{"is_teaser", true}}}});
    const QJsonObject versions{{Free, "free"}, {Vip, vipVersion}};

    // Every episode of both versions points at one of the generated clips.
    QJsonObject episodes;
    // Keys have the form version/label, such as "Vietsub/1" or "Vietsub/Full". VIP labels are a
    // leading part of the free ones, so a label found in both versions gets the same clip. The
    // remainder keeps the position inside the clip list.
    for (const char *version : {Free, Vip}) {
        const QStringList &labels = QLatin1String(version) == QLatin1String(Free) ? freeLabels : vipLabels;
        for (int i = 0; i < labels.size(); ++i) {
            const DemoMedia::Clip &clip = DemoMedia::Clips[(index + i) % DemoMedia::Clips.size()];
            episodes.insert(QString::fromUtf8(version) + '/' + labels[i],
                            QJsonObject{{"filename", clip.filename}, {"skip_times", clip.skipTimes()}});
        }
    }

    // Poster numbers start at 1 while index starts at 0. The path begins with "/media/", the
    // prefix that the catalogue turns into an absolute URL for clients.
    const QString poster = "/media/posters/" + DemoMedia::posterName(index + 1);
    // Film records hold the text "movie" under season where series hold a number, so readers have
    // to cope with both types. versions_json is a string of compact JSON, not a nested object.
    QJsonObject title{
        {"code", shape.code},
        {"name_vi", shape.name},
        {"name_en", shape.english},
        {"group_name", shape.group},
        {"linked", shape.linked},
        {"year", 2016 + index % 9},
        {"total_seasons", shape.seasons},
        {"current_season", shape.season},
        {"season", shape.film ? QJsonValue("movie") : QJsonValue(shape.season)},
        {"status", ongoing ? "Đang Chiếu" : "Hoàn Thành"},
        {"episode_count", shape.episodeCount},
        {"description", "Bộ phim " + shape.name + " kể về hành trình trưởng thành của những người trẻ "
                        "giữa thế giới đầy thử thách. Nội dung chỉ dùng để trình diễn."},
        {"genres", textArray(shape.genres)},
        {"format", shape.film ? FilmFormats[index % FilmFormats.size()] : SeriesFormats[index % SeriesFormats.size()]},
        {"f_audio", index % 2 ? "AAC, EAC3" : "AAC"},
        {"f_video", videoFlags(index)},
        {"available_episodes", textArray(freeLabels)},
        {"episode_labels", textArray(freeLabels)},
        {"view_count", (index * 7919) % 250000 + 1200},
        {"cover_art", poster},
        {"thumbnail_1", poster},
        {"versions_json", QString::fromUtf8(QJsonDocument(versions).toJson(QJsonDocument::Compact))},
        {QString("available_label_") + Free, textArray(freeLabels)},
        {QString("available_label_") + Vip, textArray(vipLabels)},
        {"storage", QJsonObject{{"root_folder_id", "demo"}, {"sub_path", "clips"}, {"episodes", episodes}}},
    };
    // The size test guarantees that vipLabels[1], episode "2", exists and isn't the last label;
    // films have a single label and never get this member.
    if (index % 4 == 1 && vipLabels.size() > 2)
        title.insert(QString("tester_label_") + Vip, textArray({vipLabels[1]}));
    // Groups hold up to 26 episodes and cover the planned count, not just the aired part: 52 gives
    // 1-26 and 27-52, 60 adds 53-60, and 25 gives the single group 1-25.
    if (shape.episodeCount > 24) {
        QJsonArray groups;
        for (int start = 1; start <= shape.episodeCount; start += 26) {
            const int end = qMin(start + 25, shape.episodeCount);
            groups.append(QJsonObject{{"title", QStringLiteral("Tập %1-%2").arg(start).arg(end)},
                                      {"range_start", start}, {"range_end", end}});
        }
        title.insert("episode_groups", groups);
    }
    if (index % 11 == 4)
        title.insert("arlet", "Tập mới nhất đang được cập nhật phụ đề, mong các bạn thông cảm.");
    return title;
}

// Appends one shape per season. Season 1 keeps the plain name and code, and later ones get
// suffixes: "dh-kiem-vu-thien-ha", then "dh-kiem-vu-thien-ha-p2". They share the unprefixed slug
// as linked.
void addSeries(QList<TitleShape> &shapes, const Franchise &franchise, const QString &group, const QString &prefix)
{
    const QString key = slug(QString::fromUtf8(franchise.name));
    for (int season = 1; season <= franchise.seasons; ++season) {
        TitleShape shape;
        shape.name = QString::fromUtf8(franchise.name) + (season > 1 ? QStringLiteral(" Phần %1").arg(season) : QString());
        shape.english = QString::fromUtf8(franchise.english) + (season > 1 ? QStringLiteral(" Season %1").arg(season) : QString());
        shape.code = prefix + key + (season > 1 ? QStringLiteral("-p%1").arg(season) : QString());
        shape.group = group;
        shape.linked = key;
        shape.season = season;
        shape.seasons = franchise.seasons;
        shape.episodeCount = franchise.episodesPerSeason;
        // The latest season of every other series is still airing.
        const bool airing = season == franchise.seasons && shapes.size() % 2 == 0;
        // shapes.size() is this season's own index, so a final season airs when that index is
        // even. The first series ends at index 3 and is complete; the second ends at 6, with 52 *
        // 2 / 3 = 34 episodes out. qMax keeps at least one episode for very short seasons.
        shape.aired = airing ? qMax(1, franchise.episodesPerSeason * 2 / 3) : franchise.episodesPerSeason;
        shape.genres = franchise.genres;
        shapes.append(shape);
    }
}

// The caller passes linked separately so that a film can join a series; its code always comes from
// its own name, which keeps it distinct from the series.
void addFilm(QList<TitleShape> &shapes, const QString &name, const QString &english, const QString &linked,
             const QStringList &genres)
{
    TitleShape shape;
    shape.name = name;
    shape.english = english;
    shape.code = "mv-" + slug(name);
    shape.group = "Movies";
    shape.linked = linked;
    shape.film = true;
    shape.genres = genres;
    shapes.append(shape);
}

}

namespace DemoCatalogue {

// Order matters, since the position becomes the index given to record(): the 42 donghua seasons
// take 0 to 41, the 34 anime seasons 42 to 75, and the films follow from 76.
QJsonArray titles()
{
    QList<TitleShape> shapes;
    for (const Franchise &franchise : Donghua)
        addSeries(shapes, franchise, "Hoạt Hình Trung Quốc", "dh-");
    for (const Franchise &franchise : Anime)
        addSeries(shapes, franchise, "Anime", "an-");
    // Films of a series share its `linked` key and sort after its seasons.
    // Films of anime carry the "Anime" genre, which the anime film list selects by.
    const QString anime = QStringLiteral("Anime");
    // Alternates between the tables: rows 0 and 2 come from Donghua, rows 1 and 3 from Anime. The
    // slug of the bare franchise name equals the linked key addSeries() gave the seasons, which is
    // what ties film and series together.
    for (int i = 0; i < 4; ++i) {
        const Franchise &franchise = i % 2 ? Anime[i] : Donghua[i];
        addFilm(shapes, QString::fromUtf8(franchise.name) + " Bản Điện Ảnh",
                QString::fromUtf8(franchise.english) + " The Movie", slug(QString::fromUtf8(franchise.name)),
                i % 2 ? franchise.genres + QStringList{anime} : franchise.genres);
    }
    for (const Franchise &film : Films)
        addFilm(shapes, QString::fromUtf8(film.name), QString::fromUtf8(film.english), slug(QString::fromUtf8(film.name)),
                film.genres);
    // A special of a series: its name carries the "OVA" part suffix.
    addFilm(shapes, QString::fromUtf8(Anime[1].name) + " OVA", QString::fromUtf8(Anime[1].english) + " OVA",
            slug(QString::fromUtf8(Anime[1].name)), Anime[1].genres + QStringList{anime});

    // Records are built after the list is complete, so the index runs through series and films
    // without a gap.
    QJsonArray records;
    for (int i = 0; i < shapes.size(); ++i)
        records.append(record(shapes[i], i));
    return records;
}

}
