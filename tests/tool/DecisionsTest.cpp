// What the tool decides without looking at a disk: times as people type them, the frames of a clip,
// the days that are deleted, the commands that are run, when a camera is tried again.

#include "Catalogue/RecordingName.h"
#include "Support/Test.h"
#include "base/Address.h"
#include "base/Times.h"
#include "host/Backoff.h"
#include "host/EventHook.h"
#include "host/Metrics.h"
#include "media/FrameTimes.h"
#include "media/MediaOpening.h"
#include "media/ParameterSets.h"
#include "records/PrunePlan.h"

namespace {

// A time misunderstood is a day deleted or the wrong clip handed out.
TEST(Times, WhatPeopleType) {
    setenv("TZ", "Europe/Berlin", 1);
    const UtcTime tNow = MomentsOf(FromFields({2024, 3, 5, 14, 30, 20})).tFirst;
    const struct {
        const char *pText, *pFirst, *pSecond = "";
    } ROWS[] = {
        // empty: refused
        {"2024-03-05 24:00", "2024-03-06T00:00:00+01:00"},
        {"08:15", "2024-03-05T08:15:00+01:00"},
        {"yesterday", "2024-03-04T00:00:00+01:00"},
        {"-1d12h", "2024-03-04T02:30:20+01:00"},
        {"2023-02-29", ""},
        {"-99999999999999999999h", ""},
        {"2024-07-01T08:00:00.25Z", "2024-07-01T10:00:00.250+02:00"},
        {"2024-03-05T02:30+14:00", "2024-03-04T13:30:00+01:00"},
        {"2024-03-05+01:00", ""},
        {"2024-10-27 02:30", "2024-10-27T02:30:00+02:00", "2024-10-27T02:30:00+01:00"},
        {"2024-10-27T02:30:00+01:00", "2024-10-27T02:30:00+01:00"},
        {"2024-03-31 02:30", "2024-03-31T03:30:00+02:00"},  // left out
    };
    for (const auto& row : ROWS) {
        const auto st = ParseTime(row.pText, tNow);
        EXPECT_EQ(st ? FormatIso(st->tFirst) : "", row.pFirst) << row.pText;
        const char* pSecond = *row.pSecond ? row.pSecond : row.pFirst;
        EXPECT_EQ(st ? FormatIso(st->tSecond) : "", pSecond) << row.pText;
    }
    EXPECT_EQ(FormatTime(ParseTime("2024-10-27T00:30Z", tNow)->tFirst),
              "2024-10-27 02:30:00+02:00");
}

// What the streams of the use tests do not have: open groups, and frames that a cut would lose.
TEST(FrameTimes, AClipBeginsAtAKeyFrameAndLacksNone) {
    // A key frame that counts on (open group): what follows it may be shown before it.
    EXPECT_EQ(DisplayPlaces({{true, 0}, {false, 2}, {true, 8}, {false, 4}, {false, 6}}),
              (std::vector<std::size_t>{0, 1, 4, 2, 3}));
    // Key frames every 5 frames, one second each.
    std::vector<codedFrame> vFrames;
    for (int n = 0; n < 20; ++n) vFrames.push_back({n % 5 == 0, n % 5});
    const struct {
        double fFrom, fTo;
        std::size_t nFirst, nEnd;
    } ROWS[] = {{7, 12, 5, 12}, {-3, 2, 0, 2}, {19, 99, 15, 20}};
    for (const auto& row : ROWS) {
        const frameRange st = SelectFrames(vFrames, DisplayPlaces(vFrames), 1, row.fFrom, row.fTo);
        EXPECT_EQ(st.nFirst, row.nFirst) << row.fFrom;
        EXPECT_EQ(st.nEnd, row.nEnd) << row.fTo;
    }
    // I P B B P B B: cutting at 2 seconds would leave a hole where the B frames are.
    vFrames = {{true, 0}, {false, 6}, {false, 2}, {false, 4}, {false, 12}, {false, 8}, {false, 10}};
    EXPECT_EQ(SelectFrames(vFrames, DisplayPlaces(vFrames), 1, 0, 2).nEnd, 4u);
}

TEST(Camera, NoPasswordIsShown) {
    const std::pair<const char*, const char*> ROWS[] = {
        {"dir/a@b.mp4", "dir/a@b.mp4"},
        {"rtsp://host:554/live/1", "rtsp://host:554/live/1"},
        {"rtsp://me:se@cret@host/live", "rtsp://host/live"},
        {"rtsp://me:se/cret@host/live", "rtsp://...host/live"},
        {"rtsp://me:se?cret@host/live", "rtsp://...host/live"},
        {"rtsp://host/user=me&password=secret&channel=1", "rtsp://host/user..."},
        {"srt://host:9000?passphrase=secret", "srt://host:9000..."},
        {"unexpected: rtsp://me:secret@host -x", "unexpected: rtsp://host -x"},
    };
    for (const auto& [pText, pShown] : ROWS) EXPECT_EQ(WithoutPasswords(pText), pShown);
}

TEST(Camera, WhatComesBackAndWhatIsPaced) {
    const std::pair<const char*, ESource> ROWS[] = {
        {"rtsp://host/1", ESource::Live},    {"udp://127.0.0.1:5000", ESource::Live},
        {"tcp://h:1?listen", ESource::Live}, {"http://host/live", ESource::Web},
        {"rtmpts://host/1", ESource::Live},  {"file:udp.mp4", ESource::File},
        {"/disk/rtsp.mp4", ESource::File},   {"nothing", ESource::File},
        {"/dev/tty", ESource::Live},
    };
    for (const auto& [pAddress, eSource] : ROWS) EXPECT_EQ(SourceOf(pAddress), eSource) << pAddress;
}

// A file would begin with every key frame, or never.
TEST(Camera, OnlyOtherParameterSetsBeginAnotherStream) {
    const std::string SPS("\0\0\1\x67\x42\0\x1E", 7), PPS("\0\0\0\1\x68\xCE", 6),
        IDR("\0\0\1\x65\x88", 5), OTHER("\0\0\1\x68\xCF", 5), VPS("\0\0\1\x40\1\x0C\1\xFF\xFF", 9);
    const auto UnitOf = [](const std::string& str) {
        return Bytes(reinterpret_cast<const std::uint8_t*>(str.data()), str.size());
    };
    const auto SetsOf = [&](const std::string& str) {
        return ParameterSetsOf(UnitOf(str), ECodec::H264);
    };
    const auto setFirst = SetsOf(SPS + PPS + IDR);
    EXPECT_EQ(setFirst.size(), 2u);
    EXPECT_EQ(SetsOf(PPS + SPS + '\0' + PPS + IDR), setFirst);
    EXPECT_NE(SetsOf(SPS + OTHER + IDR), setFirst);
    EXPECT_TRUE(SetsOf(SPS + IDR).empty());
    EXPECT_EQ(CodecOf(UnitOf(SPS + PPS + IDR), ECodec::H264), ECodec::H264);
    EXPECT_EQ(CodecOf(UnitOf(VPS + IDR), ECodec::H264), ECodec::H265);
    EXPECT_EQ(CodecOf(UnitOf(SPS + IDR), ECodec::H265), ECodec::H264);
}

TEST(Camera, TheWaitsGrowAndRecordingTakesThemBack) {
    const struct {
        int nRecorded;
        double fRandom;
        int nWait;  // ms
    } ROWS[] = {{0, 0.5, 1000},      {0, 0.5, 2000},     {11999, 0.5, 4000}, {1, 0.5, 4000},
                {0, 0, 7200},        {0, 1, 17600},      {0, 0.5, 30000},    {0, 1, 33000},
                {20000, 0.5, 16000}, {40000, 0.5, 2000}, {60000, 0.5, 1000}, {90000, 0.5, 1000}};
    CBackoff objBackoff;
    for (const auto& row : ROWS) {
        EXPECT_EQ(objBackoff.Next(CBackoff::Span(row.nRecorded), row.fRandom).count(), row.nWait);
    }
}

oldFile File(const char* pDisk, const char* pDay, std::uint64_t nBytes, int nEndsHours = 1) {
    const LocalTime tEnd = ParseDayName(pDay).value() + Seconds(nEndsHours * 3600);
    return {pDisk, pDisk, pDay, "cam", "file", nBytes, tEnd};
}

std::string Days(const std::vector<oldFile>& vFiles) {
    std::string strDays;
    for (const oldFile& st : vFiles) strDays += st.strDir + st.strDay.substr(6) + " ";
    return strDays;
}

TEST(PrunePlan, NeverTouchesToday) {
    const auto vFiles = EarlierThanToday(
        {File("a", "20240305", 1), File("a", "20240306", 1), File("a", "20240304", 1, 25),
         File("b", "20240304", 1, 24), File("a", "20240301", 1)},
        FromFields({2024, 3, 5, 12}));
    EXPECT_EQ(Days(vFiles), "a01 b04 ");
    EXPECT_EQ(Days(BeforeDay(vFiles, FromFields({2024, 3, 4, 23}))), "a01 ");
}

TEST(PrunePlan, EveryCameraIsKeptAsLongAsItsRuleSays) {
    std::vector<oldFile> vFiles = {File("a", "20240302", 1), File("b", "20240303", 1),
                                   File("a", "20240304", 1), File("b", "20240301", 1)};
    for (oldFile& st : vFiles) st.strCamera = st.strDir;
    const LocalTime tNow = FromFields({2024, 3, 5, 12});
    EXPECT_EQ(Days(OlderThanKept(vFiles, {2, {}}, tNow)), "a02 b01 ");
    EXPECT_EQ(Days(OlderThanKept(vFiles, {0, {{"b", 1}}}, tNow)), "b03 b01 ");
    EXPECT_EQ(Days(OlderThanKept(vFiles, {1, {{"a", 0}}}, tNow)), "b03 b01 ");
}

TEST(PrunePlan, WholeDaysUntilEveryDiskHasRoom) {
    const std::vector<oldFile> vFiles = {File("a", "20240301", 10), File("b", "20240301", 10),
                                         File("a", "20240302", 10), File("a", "20240302", 10),
                                         File("b", "20240303", 10)};
    // a and b are disks of their own; a lacks 15 bytes, b none.
    EXPECT_EQ(Days(UntilFree(vFiles, {{"a", {1, 85}}, {"b", {2, 100}}}, 100)), "a01 a02 a02 ");
    // Both lie on one file system.
    EXPECT_EQ(Days(UntilFree(vFiles, {{"a", {1, 85}}, {"b", {1, 85}}}, 100)), "a01 b01 ");
}

// What Prometheus cannot read is an alarm that never rings.
TEST(Metrics, AreWhatPrometheusReads) {
    const liveCamera stDoor{
        "do\"or", ECameraState::Lost, 2, 1000, 3, std::chrono::system_clock::time_point(5025ms)};
    const std::string strText = MetricsText({{"/a", 5, true}}, {stDoor, {}});
    for (const char* pLine :
         {"# TYPE localstorage_disk_free_bytes gauge\nlocalstorage_disk_free_bytes{dir=\"/a\"} 5\n",
          "localstorage_disk_full{dir=\"/a\"} 1\n",
          "localstorage_camera_state{camera=\"do\\\"or\",state=\"lost\"} 1\n",
          "localstorage_camera_state{camera=\"do\\\"or\",state=\"connected\"} 0\n",
          "localstorage_camera_written_bytes_total{camera=\"do\\\"or\"} 1000\n",
          "localstorage_camera_reconnections_total{camera=\"do\\\"or\"} 2\n",
          "_last_write_timestamp_seconds gauge\n",
          "localstorage_camera_last_write_timestamp_seconds{camera=\"do\\\"or\"} 5.025\n"}) {
        EXPECT_NE(strText.find(pLine), std::string::npos) << pLine << strText;
    }
    EXPECT_EQ(strText.find("seconds{camera=\"\"}"), std::string::npos) << "nothing was written yet";
}

TEST(EventHook, RunsFourAtOnceAndWaitsForNoneForEver) {
    const CTempDir dir;
    const std::string strLog = dir / "log";
    {
        CEventHook objHook("echo begin $N >>" + strLog + "; sleep 0.05; echo end >>" + strLog);
        for (int n = 0; n < 12; ++n) objHook.Post({{"N", std::to_string(n)}});
    }
    std::istringstream lines(GetFile(strLog));
    int nRunning = 0, nMost = 0, nEnded = 0;
    for (std::string str; std::getline(lines, str);) {
        const bool bBegin = str.starts_with("begin ");
        nEnded += !bBegin;
        nMost = std::max(nMost, nRunning += bBegin ? 1 : -1);
    }
    EXPECT_EQ(nEnded, 12);
    EXPECT_TRUE(nMost > 1 && nMost <= 4) << nMost;
    CEventHook objStuck("trap '' TERM; sleep 1000; sleep 1000", 50ms);
    int nTold = 0;
    for (int n = 0; n < 1100; ++n) nTold += objStuck.Post({}) ? 1 : 0;
    EXPECT_EQ(nTold, 1) << "of all that were dropped";
}

}  // namespace
