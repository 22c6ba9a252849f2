// The tool as people use it: record, import, query, export and the rest, on real streams.

#include <algorithm>

#include "RunTool.h"
#include "media/ClipSource.h"

namespace {

using nlohmann::json;

const Arguments EVER = {"--from", "2000-01-01", "--to", "2100-01-01", "--json"};

std::vector<json> Events(const toolResult& st, const std::string& strName) {
    std::vector<json> vEvents = st.Json();
    std::erase_if(vEvents, [&](const json& js) { return js["event"] != strName; });
    return vEvents;
}

std::vector<codedFrame> Frames(const std::string& strPath) {
    const clipFrames st = ScanFrames(
        strPath, [](std::size_t) {}, std::atomic<bool>(false));
    EXPECT_TRUE(!st.vFrames.empty() && st.vFrames[0].bKey && st.nWidth > 0)
        << strPath << " does not play alone";
    return st.vFrames;
}

class ToolUse : public CToolTest {
protected:
    /// Records streams as fast as it goes, each as a camera of that name.
    toolResult Record(const Arguments& vStreams, const Arguments& vMore = {}) const {
        Arguments vAll = {"record", "--dir", Dir(), "--pace", "fast", "--json"};
        for (const std::string& str : vStreams) {
            vAll = vAll + Arguments{"--camera", str + "=" + Stream(str)};
        }
        return Run(vAll + vMore);
    }
};

void ExpectFailure(const toolResult& st, const std::string& strWords) {
    EXPECT_EQ(st.nCode, 1);
    EXPECT_NE(st.strErr.find(strWords), std::string::npos) << st.strErr;
}

TEST_F(ToolUse, CamerasAreRecordedFoundAndCheckedAtOnce) {
    const toolResult st = Record({"h264.mp4", "h265.mp4", "noise.mp4", "h264.ts"},
                                 {"--file-size", "1", "--snapshot-every", "1"});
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
        Run(Arguments{"export", "--dir", Dir(), "--camera", strCamera, "-o", Dir("out"),
                      "--force"} +
            EVER);
        mExported[strCamera] = Frames(Dir("out")).size();
    }
    EXPECT_EQ(mExported, mFrames);

    const auto vFound = Run(Arguments{"query", "--dir", Dir()} + EVER).Json();
    EXPECT_EQ(vFound.size(), vClosed.size());
    EXPECT_EQ(Run({"check", "--dir", Dir()}).nCode, 0);
    const auto vStatus = Run({"status", "--dir", Dir(), "--json"}).Json();
    ASSERT_EQ(vStatus.size(), 5u);
    EXPECT_EQ(vStatus[0]["pictures"], vSnapshots.size());
    EXPECT_EQ(vStatus[1]["recordings"], 1);
}

TEST_F(ToolUse, AFailingCameraDoesNotStopTheOthers) {
    const toolResult st =
        Record({"h264.mp4", "mpeg2.mpg"}, {"--camera", "c=rtsp://me:pass@word@127.0.0.1:1/nobody"});
    ExpectFailure(st, "rtsp://127.0.0.1:1/nobody");
    EXPECT_EQ((st.strErr + st.strOut).find("word"), std::string::npos) << "passwords are secret";
    EXPECT_EQ(Events(st, "closed").size(), 1u);
}

TEST_F(ToolUse, ARecordingThatBeganTheDayBeforeIsFound) {
    Import(Dir("d1"), "2024-03-04 23:59:57");
    Import(Dir("d2"), "2024-03-05 00:00:30");
    Import(Dir("d2"), "2024-03-05 00:00:30", "cam02");
    const auto vFound = Run({"query", "--dir", Dir("d2"), "--dir", Dir("d1") + "/", "--camera",
                             "cam01", "--from", "2024-03-05", "--to", "2024-03-06", "--json"})
                            .Json();
    ASSERT_EQ(vFound.size(), 2u);
    EXPECT_EQ(vFound[0]["start"], "2024-03-04T23:59:57");
    EXPECT_EQ(vFound[0]["end"], "2024-03-05T00:00:03");
    EXPECT_EQ(vFound[1]["start"], "2024-03-05T00:00:30");
}

TEST_F(ToolUse, WhatWouldSpoilRecordingsIsRefused) {
    Import(Dir(), "2024-03-05 08:00");
    ExpectFailure(Run({"import", "--dir", Dir(), "--camera", "cam01", "--start", "2024-03-05 08:00",
                       "--type", "2", Stream("h264.mp4")}),
                  "there already");
    ExpectFailure(Record({"h264.mp4"}), "use another directory");
    EXPECT_EQ(Run({"check", "--dir", Dir()}).nCode, 0);
}

TEST_F(ToolUse, AClipIsCutFromSeveralFilesAndDisks) {
    Import(Dir("d1"), "2024-03-05 08:00:00");
    Import(Dir("d2"), "2024-03-05 08:00:06");
    Import(Dir("d1"), "2024-03-05 08:01:00");
    PutFile(Dir("d1") + "/RecordFile/20240305/cam01/20240305080012_20240305080020_1.mp4", "none");
    const std::string strClip = Dir("clip.mp4");
    const auto Export = [&](const std::string& strTo, const Arguments& vMore = {}) {
        return Run(Arguments{"export", "--dir", Dir("d1"), "--dir", Dir("d2"), "--camera", "cam01",
                             "-o", strClip, "--json", "--from", "2024-03-05 08:00:03", "--to",
                             strTo} +
                   vMore);
    };
    const toolResult st = Export("2024-03-05 08:00:10");
    ASSERT_EQ(st.nCode, 0) << st.strErr;
    const json js = st.Json().at(0);
    EXPECT_EQ(js["recordings"], 2);
    EXPECT_EQ(js["gaps"], 0);
    EXPECT_EQ(Frames(strClip).size(), js["frames"]);
    EXPECT_NEAR(*CMediaInput(strClip, nullptr).Duration(), 7, 0.2);

    ExpectFailure(Export("2024-03-05 08:01:06"), "exists already");
    const toolResult stGap = Export("2024-03-05 08:01:06", {"--force"});
    ExpectFailure(stGap, "is left out");  // and the rest is exported all the same
    EXPECT_EQ(stGap.Json().at(0)["gaps"], 1);
    EXPECT_NEAR(stGap.Json().at(0)["seconds"].get<double>(), 15, 0.3);
}

TEST_F(ToolUse, ARunningHostIsLeftAloneAndCtrlCClosesIt) {
    CRunningTool objHost({"--log-dir", m_tmp / "log2", "record", "--dir", Dir(), "--camera",
                          "a=" + Stream("h264.mp4"), "--snapshot-every", "60", "--json"},
                         m_tmp / "events");
    ASSERT_TRUE(objHost.WaitFor("\"snapshot\"")) << GetFile(m_tmp / "events.err");
    EXPECT_EQ(Run(Arguments{"query", "--dir", Dir()} + EVER).nCode, 0);
    EXPECT_EQ(Run({"status", "--dir", Dir()}).nCode, 0);
    ExpectFailure(Record({"h264.mp4"}), "is in use");
    objHost.Interrupt();
    const toolResult st = objHost.Result();
    EXPECT_EQ(st.nCode, 0) << st.strErr;
    EXPECT_EQ(Events(st, "closed").size(), 1u);
}

TEST_F(ToolUse, TheTimelineShowsRecordingsAndGaps) {
    Import(Dir(), "2024-03-05 08:00:00");
    Import(Dir(), "2024-03-05 09:00:00");
    const auto vRows =
        Run({"timeline", "--dir", Dir(), "--day", "2024-03-05", "--json", "--svg", Dir("t.svg")})
            .Json();
    ASSERT_EQ(vRows.size(), 1u);
    EXPECT_EQ(vRows[0]["seconds"], 12);
    EXPECT_EQ(vRows[0]["gaps"][0]["start"], "2024-03-05T08:00:06");
    EXPECT_EQ(vRows[0]["gaps"][0]["end"], "2024-03-05T09:00:00");
    EXPECT_EQ(GetFile(Dir("t.svg")).substr(0, 4), "<svg");
}

TEST_F(ToolUse, ExitCodes) {
    Import(Dir(), "2024-03-05");
    const Arguments vRange = {"--dir", Dir(), "--from", "2024-03-06", "--to", "2024-03-07"};
    const struct {
        Arguments vArguments;
        int nCode;
    } ROWS[] = {
        {{"dump", Dir() + "/RecordFile/index01.bin"}, 0},
        {{"dump", Stream("h264.mp4")}, 2},
        {{"prune", "--dir", Dir()}, 2},
        {Arguments{"query"} + vRange, 3},
        {Arguments{"export", "--camera", "cam01", "-o", Dir("x.mp4")} + vRange, 3},
    };
    for (const auto& st : ROWS) {
        EXPECT_EQ(Run(st.vArguments).nCode, st.nCode) << testing::PrintToString(st.vArguments);
    }
}

}  // namespace
