#!/usr/bin/env python3
"""Writes a synthetic catalogue sync body {"movies": [...]} for the ingestion benchmark.

Records look like the backend's: Vietnamese names with diacritics, a description, list
fields, images, a change time, two versions with 12-150 episode labels each, tester
labels, episode groups and about one deletion in a hundred. About 2 KB per record.

    generate_catalogue_body.py --records 20000 --out body.json [--seed 7]
"""
import argparse
import json
import random

SYLLABLES = ["Đấu", "Phá", "Thương", "Khung", "Ngôi", "Sao", "Đỏ", "Thần", "Mộ", "Vũ", "Động", "Càn", "Khôn",
             "Tiên", "Nghịch", "Thiên", "Hạ", "Kiếm", "Lai", "Đế", "Bá", "Hoàng", "Long", "Phượng", "Quỷ",
             "Tuyệt", "Thế", "Đường", "Môn", "Linh", "Vực", "Nhất", "Niệm", "Vĩnh", "Hằng", "Tử", "Xuyên"]
WORDS = ["một", "thiếu", "niên", "bước", "vào", "con", "đường", "tu", "luyện", "đầy", "gian", "nan", "và",
         "những", "trận", "chiến", "khốc", "liệt", "giữa", "các", "tông", "môn", "để", "bảo", "vệ", "người",
         "thân", "của", "mình", "trong", "thế", "giới", "huyền", "bí"]
GENRES = ["Hành động", "Huyền huyễn", "Tiên hiệp", "Hài", "Phiêu lưu", "Anime", "Nhật Bản", "Trùng sinh"]
FORMATS = ["TV", "Movie", "Điện ảnh", "ONA"]


def name(rng):
    words = rng.sample(SYLLABLES, rng.randint(2, 5))
    text = " ".join(words)
    if rng.random() < 0.2:
        text += f" Phần {rng.randint(2, 6)}"
    return text


def record(rng, index, base_time):
    code = f"title-{index:06d}"
    if rng.random() < 0.01:
        return {"code": code, "is_deleted": True}
    episodes = rng.randint(12, 150)
    labels = [str(n) for n in range(1, episodes + 1)]
    if rng.random() < 0.1:
        labels.append("SP")
    rng.shuffle(labels)
    dubbed = labels[: rng.randint(1, len(labels))]
    return {
        "code": code,
        "name_vi": name(rng),
        "name_en": f"Synthetic Title {index}",
        "group_name": rng.choice(["Hoạt Hình Trung Quốc", "Anime", "HH3D", ""]),
        "linked": f"work-{index // 3}",
        "year": rng.choice([None, *range(2005, 2026)]),
        "total_seasons": rng.randint(1, 5),
        "current_season": rng.randint(1, 5),
        "season": str(rng.randint(1, 5)),
        "status": rng.choice(["Đang chiếu", "Hoàn thành"]),
        "episode_count": rng.choice([0, episodes, episodes + 12]),
        "description": " ".join(rng.choice(WORDS) for _ in range(rng.randint(60, 110))),
        "thumbnail_1": f"https://cdn.example.net/posters/{code}.jpg",
        "banner": f"https://cdn.example.net/banners/{code}.jpg",
        "genres": rng.sample(GENRES, rng.randint(1, 3)),
        "format": [rng.choice(FORMATS)],
        "f_audio": ["Vietsub", "Thuyết minh"],
        "f_video": ["1080p"],
        "view_count": rng.randint(0, 100000),
        "last_updated": {"_seconds": base_time - rng.randint(0, 10_000_000), "_nanoseconds": 0},
        "versions_json": json.dumps({"vs": "free", "tm": rng.choice(["free", "vip"])}),
        "available_label_vs": labels,
        "available_label_tm": dubbed,
        "tester_label_tm": labels[:2],
        "episode_groups": [{"title": f"Tập 1-{min(50, episodes)}", "range_start": 1, "range_end": 50},
                           {"range_start": 51, "range_end": 150}] if episodes > 50 else [],
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--records", type=int, default=20000)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    movies = [record(rng, i, 1_760_000_000) for i in range(args.records)]
    with open(args.out, "w", encoding="utf-8") as out:
        json.dump({"movies": movies}, out, ensure_ascii=False, separators=(",", ":"))


if __name__ == "__main__":
    main()
