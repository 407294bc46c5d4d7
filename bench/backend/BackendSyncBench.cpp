// Full catalogue download: "getFullMovieSyncData" from 0 over real HTTP, against a backend
// holding 20,000 imported title records of about 2 KB each.
#include "BackendFixture.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdio>

namespace {

// Measures how fast the server hands out its whole catalogue to one signed-in client. Main fills a
// fixture once with generated titles and one user, publishes it through a global pointer, then
// lets Google Benchmark run the timed function. That function signs in, downloads the catalogue
// repeatedly, and finally decodes one more download to check its record count. Seeding must come
// first, since both the sign-in and the count depend on it.
constexpr int TitleCount = 20000;

// Builds a record from its index alone, so each run imports the same data. Index 7 gives code
// "bench-00007", year 2022 and family 2, shared with 6 and 8.
QJsonObject benchTitle(int index)
{
    QJsonArray labels;
    for (int episode = 1; episode <= 24; ++episode)
        labels.append(QString::number(episode));
    const QString code = QStringLiteral("bench-%1").arg(index, 5, 10, QLatin1Char('0'));
    return QJsonObject{
        {"code", code},
        {"name_vi", QStringLiteral("Tiêu đề thử nghiệm số %1 Phần 2").arg(index)},
        {"name_en", QStringLiteral("Benchmark title %1 Season 2").arg(index)},
        {"group_name", index % 2 ? "Anime" : "Hoạt Hình Trung Quốc"},
        {"linked", QStringLiteral("bench-family-%1").arg(index / 3)},
        {"year", 2015 + index % 10},
        {"season", 2},
        {"status", "Đang Chiếu"},
        {"episode_count", 24},
        {"description", QString("Một câu chuyện về những người trẻ tuổi bước vào thế giới tu luyện đầy thử thách. ").repeated(10)},
        {"genres", QJsonArray{"Hành động", "Tiên hiệp", "Phiêu lưu"}},
        {"format", "VIETSUB/TM"},
        {"f_audio", "AAC, EAC3"},
        {"f_video", "1080p 10Bit SDR"},
        {"available_episodes", labels},
        {"episode_labels", labels},
        {"view_count", index * 13},
        {"cover_art", "https://images.example.com/covers/" + code + ".jpg"},
        {"thumbnail_1", "https://images.example.com/posters/" + code + ".jpg"},
        {"versions_json", R"({"Vietsub":"free","Thuyết_Minh":{"access":"vip"}})"},
        {"available_label_Vietsub", labels},
        {"available_label_Thuyết_Minh", labels},
        {"storage", QJsonObject{{"root_folder_id", "bench"}, {"filename_template", "{version}/{episode}.mkv"}}},
    };
}

// Benchmark functions receive only the State, so the fixture reaches them through this pointer. It
// belongs to main, whose scope outlasts the runs.
BackendFixture *g_backend = nullptr;

void seed(BackendFixture &fixture)
{
    QJsonArray titles;
    for (int i = 0; i < TitleCount; ++i)
        titles.append(benchTitle(i));
    // Measures the first record as compact JSON before import, not as the server sends it back.
    std::printf("record size: %lld bytes\n",
                qlonglong(QJsonDocument(titles.first().toObject()).toJson(QJsonDocument::Compact).size()));
    fixture.importCatalogue(titles);
    fixture.addUser("bench@example.vn", "matkhau1");
}

void fullSyncFromZero(benchmark::State &state)
{
    BackendFixture &server = *g_backend;
    const auto session = server.signIn("bench@example.vn", "matkhau1");
    // The body is fetched raw: decoding 40 MB of JSON is the client's cost, not the server's.
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(60);
    qint64 bytes = 0;
    // Each pass needs a nonce and its solution, so that extra request and the solving count in the
    // measured time; signing in does not.
    for (auto _ : state) {
        const QString nonce = server.get("/getChallenge").json.value("nonce").toString();
        const auto reply = client.Get("/getFullMovieSyncData?last_sync_timestamp=0",
                                      {{"Authorization", "Bearer " + session.idToken.toStdString()},
                                       {"X-Challenge-Nonce", nonce.toStdString()},
                                       {"X-Challenge-Solution", server.solution(nonce).toStdString()}});
        if (!reply || reply->status != 200) {
            state.SkipWithError("sync failed");
            break;
        }
        bytes += qint64(reply->body.size());
    }
    // Runs after timing has ended, so decoding here costs the figures nothing.
    const auto records = server.challenged("/getFullMovieSyncData?last_sync_timestamp=0", session)
                             .json.value("movies").toArray().size();
    if (records != TitleCount)
        state.SkipWithError("wrong record count");
    // Three passes count as 60,000 items, which makes the reported rate titles per second.
    state.SetItemsProcessed(state.iterations() * records);
    state.SetBytesProcessed(bytes);
}

}

// Wall time is used because this thread mostly waits on the socket, which its CPU time would leave
// out.
BENCHMARK(fullSyncFromZero)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BackendFixture fixture;
    seed(fixture);
    g_backend = &fixture;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
