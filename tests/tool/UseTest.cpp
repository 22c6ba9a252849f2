// The tool as people use it: record, import, query, export and the rest, on real streams.

#include <fcntl.h>
#include <sys/stat.h>

#include "RecordTree/RecordDirectory.h"
#include "RunTool.h"
#include "media/ClipSource.h"

namespace {

using ToolUse = CToolTest;

const std::string EVER = " --from 2000-01-01 --to 2100-01-01 --json";
const std::string RECORD = "record --dir disk --json ";

/// Streams, each as a camera of that name.
std::string Cameras(const Texts& vNames) {
    std::string strOptions = " --pace fast";
    for (const std::string& str : vNames) strOptions += " --camera " + str + "=streams/" + str;
    return strOptions;
}

std::vector<json> Events(const toolResult& st, const std::string& strName) {
    std::vector<json> vEvents = st.Json();
    std::erase_if(vEvents, [&](const json& js) { return js["event"] != strName; });
    return vEvents;
}

std::size_t CountOf(const std::string& strWhole, const std::string& strPart) {
    std::size_t nCount = 0;
    for (std::size_t n = 0; (n = strWhole.find(strPart, n)) != std::string::npos; ++n) ++nCount;
    return nCount;
}

std::vector<codedFrame> Frames(const std::string& strPath) {
    const clipFrames st = ScanFrames(OpenMedia(strPath, nullptr), [](std::size_t) {});
    EXPECT_TRUE(!st.vFrames.empty() && st.vFrames[0].bKey && st.nWidth > 0)
        << strPath << " does not play alone";
    return st.vFrames;
}

TEST_F(ToolUse, CamerasAreRecordedFoundAndCheckedAtOnce) {
    const toolResult st = Tool(RECORD + Cameras({"h264.mp4", "h265.mp4", "noise.mp4", "h264.ts"}) +
                               " --file-size 1 --snapshot-every 1");
    ASSERT_EQ(st.nCode, 0) << st.strErr;
    const auto vClosed = Events(st, "closed"), vSnapshots = Events(st, "snapshot");
    EXPECT_GE(vClosed.size(), 5u) << "the noise takes more than one file of 1 MiB";
    EXPECT_EQ(GetFile(vSnapshots.at(0)["path"]).substr(0, 2), "\xFF\xD8");

    std::map<std::string, std::size_t> mFrames, mExported;
    for (const json& js : vClosed) mFrames[js["camera"]] += Frames(js["path"]).size();
    EXPECT_EQ(mFrames,
              (std::map<std::string, std::size_t>{
                  {"h264.mp4", 150}, {"h264.ts", 150}, {"h265.mp4", 100}, {"noise.mp4", 75}}));
    for (const auto& [strCamera, _] : mFrames) {
        Tool("export --dir disk -o clip --force --camera " + strCamera + EVER);
        mExported[strCamera] = Frames("clip").size();
    }
    EXPECT_EQ(mExported, mFrames);

    EXPECT_EQ(Tool("query --dir disk" + EVER).Json().size(), vClosed.size());
    ExpectEnd(0, "check --dir disk");
    const auto vStatus = Tool("status --dir disk --json").Json();
    ASSERT_EQ(vStatus.size(), 5u);
    EXPECT_EQ(vStatus[0]["pictures"], vSnapshots.size());
    EXPECT_EQ(vStatus[1]["recordings"], 1);
}

/// When pictures are shown and sound is heard, in ms behind the first picture.
std::vector<std::int64_t> TimesOf(const std::string& strPath, ETrack eTrack) {
    CMediaInput objInput(strPath, nullptr, {.eAudio = EAudio::Yes});
    std::optional<std::int64_t> optFirst;
    std::vector<std::int64_t> vTimes;
    while (const accessUnit* pUnit = objInput.Next()) {
        const std::int64_t nShow = pUnit->stTimes.nShow * 1000 / TICKS;
        if (pUnit->eTrack == ETrack::Video && !optFirst) optFirst = nShow;
        if (pUnit->eTrack == eTrack) vTimes.push_back(nShow);
    }
    for (std::int64_t& n : vTimes) n -= *optFirst;
    std::erase_if(vTimes, [](std::int64_t n) { return n < 0; });  // a clip begins with its picture
    return vTimes;
}

TEST_F(ToolUse, SoundAndTimesComeThroughToTheClip) {
    const toolResult st = Tool(RECORD + Cameras({"sound.mkv"}) + " --file-size 1");
    EXPECT_GE(Events(st, "closed").size(), 2u);
    for (const json& js : Events(st, "closed")) {
        const openMedia stMedia = OpenMedia(js["path"], nullptr, {.eAudio = EAudio::Yes});
        EXPECT_STREQ(stMedia.pFormat->iformat->name, "mpegts");
        ASSERT_TRUE(stMedia.pAudio);
        EXPECT_EQ(stMedia.pAudio->codecpar->codec_id, AV_CODEC_ID_AAC);
    }
    Tool("export --dir disk -o clip.mp4 --camera sound.mkv" + EVER);
    using testing::Pointwise, testing::Truly;
    const auto Near = Truly(
        [](const auto& pair) { return std::abs(std::get<0>(pair) - std::get<1>(pair)) <= 1; });
    for (const ETrack eTrack : {ETrack::Video, ETrack::Audio}) {
        EXPECT_THAT(TimesOf("clip.mp4", eTrack),
                    Pointwise(Near, TimesOf("streams/sound.mkv", eTrack)));
    }
    // A recording that broke off before any sound came only announces it.
    fs::resize_file(Events(st, "closed")[0]["path"], 20'000);
    const toolResult stClip =
        Tool("export --dir disk -o clip.mp4 --force --camera sound.mkv" + EVER);
    EXPECT_EQ(stClip.nCode, 0) << stClip.strErr;
    EXPECT_FALSE(TimesOf("clip.mp4", ETrack::Audio).empty());
}

TEST_F(ToolUse, OfADamagedRecordingTheRestIsExported) {
    const toolResult st = Tool(RECORD + Cameras({"sound.mkv"}));
    const std::string strPath = Events(st, "closed").at(0)["path"];
    std::string strData = GetFile(strPath);
    for (std::size_t n = 50'000; n < strData.size(); n += 5000) strData[n] ^= 0x55;
    PutFile(strPath, strData);
    const std::string strExport = "export --dir disk -o clip --camera sound.mkv" + EVER;
    EXPECT_GT(Tool(strExport).Json().at(0)["seconds"], 5);
}

TEST_F(ToolUse, BareVideoTellsItsTimesByItsKeyFrames) {
    ExpectEnd(0, RECORD + Cameras({"noise.mp4"}) + " --file-size 1 --container es");
    const json js = Tool("export --dir disk -o clip --camera noise.mp4" + EVER).Json().at(0);
    EXPECT_GE(js["recordings"], 2);
    EXPECT_EQ(js["frames"], 75) << "recorded faster than filmed";
    EXPECT_NEAR(js["seconds"].get<double>(), 3, 0.05);
}

TEST_F(ToolUse, AStreamIsKeptInTheFormThatIsAskedFor) {
    const struct {
        const char *pOptions, *pFormat;
        bool bAudio, bStamp;
    } ROWS[] = {{"", "mpegts", true, true},
                {" --no-audio --no-stamps", "mpegts", false, false},
                {" --container es", "h264", false, true},
                {" --container es --no-stamps", "h264", false, false}};
    const UtcTime tStart = MomentsOf(FromFields({2024, 3, 5, 8, 0, 0})).tFirst;
    for (const auto& row : ROWS) {
        const std::string strDir = "disk" + std::to_string(&row - ROWS);
        const auto vEvents = Tool("import --json --start '2024-03-05 08:00' streams/sound.mkv" +
                                  std::string(row.pOptions) + " --camera a --dir " + strDir)
                                 .Json();
        const openMedia stMedia =
            OpenMedia(vEvents.back()["path"], nullptr, {.eAudio = EAudio::Yes});
        EXPECT_STREQ(stMedia.pFormat->iformat->name, row.pFormat) << row.pOptions;
        EXPECT_EQ(stMedia.pAudio != nullptr, row.bAudio) << row.pOptions;
        const avPointer<AVPacket> pPacket(av_packet_alloc());
        while (NextPacket(stMedia, *pPacket) && !(pPacket->flags & AV_PKT_FLAG_KEY)) {
        }
        const auto optStamp = FindUtcStamp({pPacket->data, std::size_t(pPacket->size)});
        EXPECT_EQ(optStamp, row.bStamp ? std::optional(tStart) : std::nullopt) << row.pOptions;
    }
}

TEST_F(ToolUse, AFailingCameraDoesNotStopTheOthers) {
    const std::string strGone = " --camera c=rtsp://me:pass@word@127.0.0.1:1/nobody --duration 2";
    const std::string strOutput =
        ExpectEnd(1, RECORD + Cameras({"h264.mp4", "mpeg2.mpg"}) + strGone, "mpeg2video");
    EXPECT_THAT(strOutput, HasSubstr("rtsp://127.0.0.1:1/nobody"));
    EXPECT_EQ(CountOf(strOutput, "word"), 0u) << "passwords are secret";
    EXPECT_EQ(CountOf(strOutput, "\"closed\""), 1u);
}

// What a recorder that is left alone lives on. The stream of two sizes shows what was recorded
// alone.
TEST_F(ToolUse, ACameraThatComesBackAndOneThatChangesBeginNewFiles) {
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    PutFile("./address", "pipe\nnever read");
    const runningTool stHost =
        StartTool(RECORD + Cameras({"sizes.h264"}) + " --camera a=address-file:address", "events");
    const auto AwaitLines = [](const char* pText, std::size_t nLines) {
        EXPECT_TRUE(Await([&] { return CountOf(GetFile("events"), pText) >= nLines; })) << pText;
    };
    for (const std::size_t nTime : {1, 2}) {
        std::ofstream("pipe", std::ios::binary) << GetFile("streams/h264.ts");
        AwaitLines("\"lost\"", nTime);
    }
    AwaitLines("\"connecting\"", 4);  // waits for a writer that never comes
    kill(stHost.nPid, SIGINT);
    const toolResult st = EndOf(stHost);
    EXPECT_EQ(st.nCode, 0) << st.strErr;
    std::map<std::string, std::vector<std::size_t>> mFrames;
    for (const json& js : Events(st, "closed")) {
        mFrames[js["camera"]].push_back(Frames(js["path"]).size());
    }
    EXPECT_EQ(mFrames, (std::map<std::string, std::vector<std::size_t>>{
                           {"a", {150, 150}}, {"sizes.h264", {150, 75}}}));
    EXPECT_EQ(Events(st, "lost").back()["reconnections"], 1);
    ExpectEnd(2, RECORD + "--camera b=pipe --input-option nosuch=1", "no option");
    ExpectEnd(0, RECORD + "--camera b=- --pace fast <streams/h264.mp4");
}

// It is told that a camera has to be connected to anew, and what came before is not lost with it
// (of a stream that went on under another number FFmpeg keeps the last two pictures).
TEST_F(ToolUse, OnlyPicturesKeepALiveStreamAlive) {
    const struct {
        const char *pStream, *pWhy;
        int nPictures;
    } ROWS[] = {{"numbers.ts", "has changed its streams", 48},
                {"stops.ts", "no picture came for 1 second", 150},
                {"sizes.h264", "nothing came for 1 second", 225}};
    for (const auto& row : ROWS) {
        fs::remove("pipe");
        ASSERT_EQ(mkfifo("pipe", 0600), 0);
        const int nPipe = open("pipe", O_RDWR | O_NONBLOCK);
        const std::string strBytes = GetFile(std::string("streams/") + row.pStream);
        std::jthread writer([&](const std::stop_token& stop) {
            for (std::size_t n = 0; n < strBytes.size() && !stop.stop_requested();) {
                const std::string strPiece = strBytes.substr(n, 1000);
                const bool bWritten = write(nPipe, strPiece.data(), strPiece.size()) > 0;
                n += bWritten ? strPiece.size() : 0;
                if (!bWritten || row.nPictures == 150) std::this_thread::sleep_for(20ms);
            }
        });
        std::vector<UtcTime> vArrived;
        try {
            CMediaInput objInput("pipe", nullptr, {.nStall = 1s, .eAudio = EAudio::Yes});
            while (const accessUnit* pUnit = objInput.Next()) {
                if (pUnit->eTrack == ETrack::Video) vArrived.push_back(*pUnit->optArrived);
            }
            ADD_FAILURE() << row.pStream << " ended";
        } catch (const CFailure& error) {
            EXPECT_THAT(error.what(), HasSubstr(row.pWhy));
        }
        writer = {};
        close(nPipe);
        ASSERT_EQ(vArrived.size(), row.nPictures) << row.pStream;
        EXPECT_GT(vArrived[20] - vArrived[10], 100ms)
            << row.pStream << ": as far apart as they came";
    }
}

TEST_F(ToolUse, ARecordingThatBeganTheDayBeforeIsFound) {
    Import("d1", "2024-03-04 23:59:57");
    Import("d2", "2024-03-05 00:00:30");
    Import("d2", "2024-03-05 00:00:30", "cam02");
    const std::string strDay = "--from 2024-03-05 --to 2024-03-06 --json";
    const auto vFound = Tool("query --dir d2 --dir d1/ --camera cam01 " + strDay).Json();
    ASSERT_EQ(vFound.size(), 2u);
    EXPECT_EQ(vFound[0]["start"], "2024-03-04T23:59:57+01:00");
    EXPECT_EQ(vFound[0]["end"], "2024-03-05T00:00:03+01:00");
    EXPECT_EQ(vFound[1]["start"], "2024-03-05T00:00:30+01:00");
}

TEST_F(ToolUse, WhatTheNamesTellInWholeSecondsIsNotLeftOutOfARange) {
    Import("disk", "2024-03-05 08:00:00.6");
    Import("disk", "2024-03-05 08:00:06.6");
    const std::string strRange =
        " --dir disk --camera cam01 --from '2024-03-05 08:00:06.3' --to '2024-03-05 08:00:06.5'";
    for (const std::string strForm : {"", " --json"}) {
        const std::string strFound = Tool("query" + strRange + strForm).strOut;
        EXPECT_THAT(strFound, testing::HasSubstr("cam01/20240305080000_"));
        EXPECT_THAT(strFound, testing::Not(testing::HasSubstr("cam01/20240305080006_")));
    }
    ExpectEnd(0, "export -o clip.mp4" + strRange);
}

TEST_F(ToolUse, WhatWouldSpoilRecordingsIsRefused) {
    Import("disk", "2024-03-05 08:00");
    ExpectEnd(
        1, "import --dir disk --camera cam01 --start '2024-03-05 08:00' --type 2 streams/h264.mp4",
        "there already");
    ExpectEnd(1, RECORD + Cameras({"h264.mp4"}), "use another directory");
    PutFile("new/RecordFile/notes", "x");
    const std::string strImport = "import --dir new --camera c --start today streams/h264.mp4";
    ExpectEnd(1, strImport, "new/RecordFile/notes");
    EXPECT_TRUE(fs::exists("new/RecordFile/notes"));
    ExpectEnd(0, strImport + " --yes");
    EXPECT_EQ(LiesOnRootDisk("missing"), LiesOnRootDisk("."));
    ExpectEnd(0, "check --dir disk");
}

/// Puts a transport stream of 6 s, without times of day, where record would have put it.
fs::path PutRecording(const std::string& strName) {
    const fs::path path = "disk/RecordFile/" + strName.substr(0, 8) + "/cam/" + strName;
    fs::create_directories(path.parent_path());
    fs::copy_file("streams/h264.ts", path);
    return path;
}

void SetLastChange(const fs::path& path, std::int64_t nSeconds) {
    fs::last_write_time(path, std::chrono::file_clock::from_sys(
                                  std::chrono::sys_seconds(std::chrono::seconds(nSeconds))));
}

TEST_F(ToolUse, ACopiedArchiveTellsTheSame) {
    PutRecording("20240305_080000.mp4");
    PutRecording("19700101_080000.mp4");
    PutFile("disk/RecordFile/20240305/cam/20240305_090000.mp4");
    const auto vFound = Tool("query --dir disk --from 1970-01-01 --json").Json();
    ASSERT_EQ(vFound.size(), 2u) << "a file without a byte is no recording";
    EXPECT_EQ(vFound[0]["end"], "1970-01-01T08:00:06+01:00");
    EXPECT_EQ(vFound[1]["end"], "2024-03-05T08:00:06+01:00");
    EXPECT_EQ(Tool("status --dir disk --json").Json().at(1)["state"], "stopped");
    const std::string strExport = "export --dir disk --camera cam -o c.mp4 --from 2024-03-05T";
    ExpectEnd(3, strExport + "08:10 --to 2024-03-05T08:20");
    ExpectEnd(0, strExport + "07:00:00.000Z --to 2024-03-05T10:00:00+01:00");
}

// Without times in the stream the last change of the file tells which hour it was.
TEST_F(ToolUse, TheHourThatComesTwiceIsTwoHours) {
    for (const auto& [strName, nClosed] : {std::pair("20241027_023000.mp4", 1729989006),
                                           std::pair("20241027_023500.mp4", 1729992906)}) {
        SetLastChange(PutRecording(strName), nClosed);
    }
    const auto vFound = Tool("query --dir disk --from 2024-10-27 --to 2024-10-28 --json").Json();
    EXPECT_EQ(vFound.at(0)["start"], "2024-10-27T02:30:00+02:00");
    EXPECT_EQ(vFound.at(1)["start"], "2024-10-27T02:35:00+01:00");
    const auto vRows = Tool("timeline --dir disk --day 2024-10-27 --json --utc --svg t.svg").Json();
    EXPECT_EQ(vRows.at(0)["seconds"], 12);
    EXPECT_EQ(GetFile("t.svg").substr(0, 4), "<svg");
    EXPECT_EQ(vRows.at(0)["gaps"][0]["start"], "2024-10-27T00:30:06Z");
    EXPECT_EQ(vRows.at(0)["gaps"][0]["end"], "2024-10-27T01:35:00Z");
    const std::string strSecond = " --from 2024-10-27T02:00+01:00 --to 2024-10-28 --json";
    EXPECT_THAT(Tool("query --dir disk" + strSecond).Json(), SizeIs(1));
}

// It is noticed when nothing came for a while: the file is closed then, and the next one begins.
TEST_F(ToolUse, ACameraThatFellSilentLeavesItsGap) {
    for (const int nSecond : {10, 30, 50}) {
        const fs::path path = PutRecording("20240305_0800" + std::to_string(nSecond) + ".mp4");
        if (nSecond == 30) fs::resize_file(path, fs::file_size(path) / 2);
        SetLastChange(path, 1709622020 + nSecond);
    }
    const std::string strFound = Tool("query --dir disk --from 2024-03-05 --to 2024-03-06").strOut;
    EXPECT_THAT(strFound, HasSubstr("08:00:30  2024-03-05 08:00:33"));
}

TEST_F(ToolUse, AClipIsCutFromSeveralFilesAndDisks) {
    Import("d1", "2024-03-05 08:00:00");
    Import("d2", "2024-03-05 08:00:06");
    Import("d1", "2024-03-05 08:01:00");
    PutFile("d1/RecordFile/20240305/cam01/20240305080012_20240305080020_1.mp4", "none");
    const std::string strExport =
        "export --dir d1 --dir d2 --camera cam01 -o clip.mp4 --json --manifest "
        "--from '2024-03-05 08:00:03' --to ";
    const toolResult st = Tool(strExport + "'2024-03-05 08:00:10'");
    ASSERT_EQ(st.nCode, 0) << st.strErr;
    const json js = st.Json().at(0);
    EXPECT_EQ(js["recordings"], 2);
    EXPECT_EQ(js["gaps"], 0);
    EXPECT_EQ(Frames("clip.mp4").size(), js["frames"]);
    EXPECT_NEAR(*CMediaInput("clip.mp4", nullptr).Duration(), 7, 0.2);
    const openMedia stClip = OpenMedia("clip.mp4", nullptr);
    const auto* pCreated = av_dict_get(stClip.pFormat->metadata, "creation_time", nullptr, 0);
    ASSERT_TRUE(pCreated);
    EXPECT_THAT(pCreated->value, StartsWith("2024-03-05T07:00:0"));
    ExpectEnd(0, "verify clip.mp4.manifest.json");
    EXPECT_EQ(json::parse(GetFile("clip.mp4.manifest.json"))["recordings"].size(), 2u);

    ExpectEnd(1, strExport + "'2024-03-05 08:01:06'", "exists already");
    const toolResult stGap = Tool(strExport + "'2024-03-05 08:01:06' --force");
    EXPECT_EQ(stGap.nCode, 1);
    EXPECT_THAT(stGap.strErr, HasSubstr("is left out")) << "the rest is exported all the same";
    EXPECT_EQ(stGap.Json().at(0)["gaps"], 1);
    EXPECT_NEAR(stGap.Json().at(0)["seconds"].get<double>(), 15, 0.3);
    std::fstream("clip.mp4", std::ios::in | std::ios::out).put('x');
    ExpectEnd(4, "verify clip.mp4.manifest.json");
    fs::remove("clip.mp4");
    ExpectEnd(1, strExport + "'2024-03-05 08:01:06'", "manifest.json exists already");
}

TEST_F(ToolUse, ARunningHostIsLeftAloneAndCtrlCClosesIt) {
    const runningTool stHost =
        StartTool(RECORD + "--camera a=streams/h264.mp4 --snapshot-every 60", "events");
    EXPECT_TRUE(Await([] { return CountOf(GetFile("events"), "\"snapshot\"") > 0; }));
    ExpectEnd(0, "query --dir disk" + EVER);
    ExpectEnd(0, "status --dir disk");
    ExpectEnd(1, RECORD + Cameras({"h264.mp4"}), "is in use");
    kill(stHost.nPid, SIGINT);
    const toolResult st = EndOf(stHost);
    EXPECT_EQ(st.nCode, 0) << st.strErr;
    EXPECT_EQ(Events(st, "snapshot").size(), 1u);
    EXPECT_EQ(Events(st, "closed").size(), 1u);
}

TEST_F(ToolUse, WhoReadsNoEventsHoldsNoRecordingUp) {
    ASSERT_EQ(mkfifo("events", 0600), 0);
    const int nPipe = open("events", O_RDWR | O_NONBLOCK);
    while (write(nPipe, "\n", 1) > 0) {
    }
    const pid_t nPid = StartTool(RECORD + Cameras({"h264.mp4"}), "events").nPid;
    bool bEnded = false;
    EXPECT_TRUE(Await([&] { return bEnded = bEnded || waitpid(nPid, nullptr, WNOHANG) == nPid; }));
    if (!bEnded) kill(nPid, SIGKILL);
    close(nPipe);
    EXPECT_EQ(Frames(Tool("query --dir disk" + EVER).Json().at(0)["path"]).size(), 150u);
}

TEST_F(ToolUse, ExitCodes) {
    Import("disk", "2024-03-05");
    const std::string strRange = " --dir disk --from 2024-03-06 --to 2024-03-07";
    ExpectEnd(0, "dump disk/RecordFile/index01.bin");
    ExpectEnd(2, "dump streams/h264.mp4");
    ExpectEnd(2, "prune --dir disk");
    ExpectEnd(2, "query --dri disk", "did you mean --dir?");
    ExpectEnd(3, "query" + strRange);
    ExpectEnd(3, "export --camera cam01 -o x.mp4" + strRange);
}

TEST_F(ToolUse, WhatIsKeptOutlivesTheRecordingAndTellsAnyChange) {
    ExpectEnd(0, RECORD + Cameras({"h264.mp4"}));
    Import("disk2", "2024-03-05 08:00", "h264.mp4");
    const std::string strKeep =
        "keep --dir disk --dir disk2 --camera h264.mp4 --from 2000-01-01 --to 2100-01-01 --into ";
    ExpectEnd(2, strKeep + "disk/RecordFile/kept", "where the engine deletes");
    ExpectEnd(0, strKeep + "kept --note why");
    for (const char* pFolder : {"disk", "disk/RecordFile", "kept"}) {
        EXPECT_EQ(fs::status(pFolder).permissions(), fs::perms(0750)) << pFolder;
    }
    ExpectEnd(1, strKeep + "kept", "holds a manifest already");
    fs::remove_all("disk");
    // The host of the other layout begins the recording anew.
    fs::resize_file(Tool("query --dir disk2" + EVER).Json().at(0)["path"].get<std::string>(), 0);
    ExpectEnd(0, "verify kept", "");
    const auto vFiles = json::parse(GetFile("kept/manifest.json"))["files"];
    ASSERT_EQ(vFiles.size(), 2u);
    const std::string strFile = "kept/" + vFiles[1]["name"].get<std::string>();
    std::fstream(strFile, std::ios::in | std::ios::out).put('x');
    const toolResult st = Tool("verify --json kept");
    EXPECT_EQ(st.nCode, 4);
    EXPECT_EQ(st.Json().at(0)["state"], "same");
    EXPECT_EQ(st.Json().at(1)["state"], "changed");
    fs::remove(strFile);
    EXPECT_EQ(Tool("verify --json kept").Json().at(1)["state"], "missing");
}

}  // namespace
