// What clients of the HTTP server get.

#include <random>

#include "CountPackets.h"
#include "ServeUse.h"
#include "serve/Api.h"

namespace {

using testing::HasSubstr, testing::StartsWith;

TEST_F(ServeUse, ListJoinsWhatFollowsAndCutsToTheRange) {
    ImportFour();
    Serve();
    const json js = GetJson("/list?path=my%20cam");
    ASSERT_EQ(js.size(), 2u);
    EXPECT_EQ(js[0]["start"], "2024-03-05T08:00:00+01:00");
    EXPECT_NEAR(js[0]["duration"].get<double>(), 18, 0.1);
    EXPECT_THAT(js[0]["url"], StartsWith("/get?path=my%20cam&start=2024-03-05T08%3A00%3A00%2B01"));
    const json jsCut =
        GetJson("/list?path=my+cam&start=2024-03-05T07:00:05Z&end=2024-03-05T07:00:09.5Z");
    EXPECT_EQ(jsCut.at(0)["start"], "2024-03-05T08:00:05+01:00");
    EXPECT_EQ(jsCut.at(0)["duration"], 4.5);
    EXPECT_EQ(GetJson("/api/recordings?from=2024-03-05T08:30:00%2B01:00").size(), 1u);

    struct {
        const char* pTarget;
        int nStatus;
    } const aFaults[] = {{"/list?path=nobody", 404},
                         {"/nothing", 404},
                         {"/page/nothing.js", 404},
                         {"/list", 400},
                         {"/list?path=a&path=b", 400},
                         {"/list?path=../disk", 400},
                         {"/list?path=a&start=yesterday", 400},
                         {"/list?path=a&start=2024-03-05T08:00:00", 400},
                         {"/list?path=a&start=2024-02-30T08:00:00Z", 400},
                         {"/list?path=a&start=2024-03-05T09:00:00Z&end=2024-03-05T08:00:00Z", 400},
                         {"/api/timeline?day=-2h", 400},
                         {"/api/timeline?day=2024-02-30", 400}};
    for (const auto& [pTarget, nStatus] : aFaults) Expect(pTarget, nStatus);
}

TEST_F(ServeUse, PicturesAreGivenAndNoLinkIsFollowed) {
    ImportFour();
    Serve();
    const json js = GetJson("/api/pictures?camera=my%20cam&day=2024-03-05");
    ASSERT_EQ(js.size(), 1u);
    EXPECT_EQ(js[0]["time"], "2024-03-05T08:00:03+01:00");
    const std::string strAnswer = Get(js[0]["url"].get<std::string>());
    EXPECT_THAT(strAnswer, HasSubstr("Content-Type: image/jpeg\r\n"));
    EXPECT_THAT(strAnswer, HasSubstr("Content-Length: 9\r\n"));
    EXPECT_THAT(strAnswer, testing::EndsWith("\r\n\r\na picture"));
    Expect("/api/picture?camera=my%20cam&time=2024-03-05T08:00:05%2B01:00", 404);
    Expect("/api/picture?camera=linked&time=2024-03-05T08:00:04%2B01:00", 404);
    Expect("/api/picture?camera=..&time=2024-03-05T08:00:04%2B01:00", 400);
}

/// Members of an object that the description leaves out, and the other way round.
void ExpectDescribed(const json& js, const json& jsSchema, const json& jsDocs) {
    if (jsSchema.contains("$ref")) {
        const json::json_pointer at(jsSchema["$ref"].get<std::string>().substr(1));
        return ExpectDescribed(js, jsDocs.at(at), jsDocs);
    }
    if (jsSchema["type"] == "array") {
        ASSERT_TRUE(js.is_array()) << js;
        for (const json& jsElement : js) ExpectDescribed(jsElement, jsSchema["items"], jsDocs);
    }
    if (jsSchema["type"] != "object") return;
    for (const auto& [strName, jsMember] : js.items()) {
        ASSERT_TRUE(jsSchema["properties"].contains(strName)) << strName;
        ExpectDescribed(jsMember, jsSchema["properties"][strName], jsDocs);
    }
    for (const auto& [strName, _] : jsSchema["properties"].items()) {
        EXPECT_TRUE(js.contains(strName) || strName == "error") << strName;
    }
}

TEST_F(ServeUse, AnswersAreAsDescribed) {
    ImportFour();
    Serve();
    const json jsDocs = json::parse(GetFile(SOURCE_PATH "/docs/openapi.json"));
    std::map<std::string, std::vector<std::string>> mDescribed, mAnswered;
    for (const auto& [strPath, jsPath] : jsDocs["paths"].items()) {
        std::string strTarget = strPath + "?";
        mDescribed[strPath];
        for (const json& jsParameter : jsPath["get"]["parameters"]) {
            const std::string strName = jsParameter["name"];
            mDescribed[strPath].push_back(strName);
            Expect(strPath + (strName == "path" ? "?" : "?path=a&") + strName + "=%01", 400);
            strTarget += strName == "path" || strName == "camera" ? strName + "=my%20cam&" : "";
            strTarget += strName == "day" ? "day=2024-03-05&" : "";
        }
        const json& jsType = jsPath["get"]["responses"]["200"]["content"];
        if (!jsType.contains("application/json")) continue;
        const json js = GetJson(strTarget);
        EXPECT_FALSE(js.empty()) << strTarget;
        ExpectDescribed(js, jsType["application/json"]["schema"], jsDocs);
    }
    const std::atomic<bool> bStop = false;
    const CApi objApi({}, ".", bStop);
    for (const auto& st : objApi.Routes()) mAnswered[st.strPath] = st.vParameters;
    EXPECT_EQ(mDescribed, mAnswered);
}

TEST_F(ServeUse, WhoeverDoesNotKnowTheTokenIsRefused) {
    PutFile("./short", "secret\n");
    PutFile("./token", "0123456789abcdef\n");
    ExpectEnd(2, "serve --dir . --listen 0.0.0.0:0", "--token-file is needed");
    ExpectEnd(1, "serve --dir . --token-file short", "too short");
    Serve("--dir . --token-file token --base-path /x");
    for (const char* pWrong :
         {"", "Authorization: Bearer \r\n", "Authorization: Bearer 0123456789abcdeF\r\n",
          "Authorization: Bearer 0123456789abcdef0123456789abcdef\r\n",
          "Authorization: Basic 0123456789abcdef\r\n"}) {
        Expect("/x/api/status", 401, pWrong);
    }
    Expect("/x/api/status", 200, "Host: nvr.example\r\nAuthorization: Bearer 0123456789abcdef\r\n");
    Expect("/x/healthz", 200);
    Expect("/api/status", 404, "Authorization: Bearer 0123456789abcdef\r\n");
}

TEST_F(ServeUse, ABrowserLogsInOnceAndIsKnownByItsCookie) {
    PutFile("./token", "0123456789 ab;+=\n");
    Serve("--dir . --token-file token --base-path /x");
    const auto LogIn = [&](const std::string& strForm) {
        return Ask(m_nPort,
                   "POST /x/login HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                   "Content-Length: " +
                       std::to_string(strForm.size()) + "\r\n\r\n" + strForm);
    };
    const std::string strSent = Get("/x/api/status", "Accept: text/html,*/*\r\n");
    EXPECT_THAT(strSent, HasSubstr(" 302 "));
    EXPECT_THAT(strSent, HasSubstr("Location: /x/login\r\n"));
    EXPECT_THAT(Get("/x/login"), HasSubstr("<form method=\"post\">"));
    for (const std::string& strWrong :
         {std::string("token=0123456789+ab%3b%2b"), std::string("token="), std::string(),
          "token=" + std::string(50'000, '0')}) {
        const std::string strAnswer = LogIn(strWrong);
        EXPECT_THAT(strAnswer, HasSubstr(" 401 ")) << strWrong;
        EXPECT_THAT(strAnswer, HasSubstr("That is not the token."));
        EXPECT_THAT(strAnswer, testing::Not(HasSubstr("Set-Cookie")));
    }
    const std::string strAnswer = LogIn("a=b&token=0123456789+ab%3b%2b%3d&c");
    EXPECT_THAT(strAnswer, HasSubstr(" 303 "));
    EXPECT_THAT(strAnswer, HasSubstr("Location: /x/\r\n"));
    const std::string strCookie = "localstorage_token=0123456789%20ab%3B%2B%3D";
    EXPECT_THAT(strAnswer, HasSubstr("Set-Cookie: " + strCookie +
                                     "; HttpOnly; SameSite=Strict; Path=/x/\r\n"));
    Expect("/x/api/status", 200, "Cookie: a=b; " + strCookie + "; c=d\r\n");
    Expect("/x/api/status", 401, "Cookie: " + strCookie + "0\r\n");
    Expect("/x/api/status", 401, "Cookie: localstorage_token=\r\n");
    EXPECT_THAT(Ask(m_nPort, "POST /x/api/status HTTP/1.0\r\nContent-Length: 0\r\n\r\n"),
                HasSubstr(" 405 "));
}

TEST_F(ServeUse, NoNameThatLeadsHereReadsWithoutAToken) {
    Serve("--dir .");
    Expect("/api/status", 403, "Host: evil.example:9996\r\n");
    for (const char* pHost : {"127.0.0.1", "127.0.0.1:9996", "localhost:9996", "[::1]:9996"}) {
        Expect("/api/status", 200, std::string("Host: ") + pHost + "\r\n");
    }
}

TEST_F(ServeUse, AClipIsStreamedOverSeveralRecordings) {
    ImportFour();
    Serve();
    const std::string strTarget = "/get?path=my%20cam&start=2024-03-05T07:00:00Z&duration=";
    const std::string strAnswer = Get(strTarget + "18");
    EXPECT_THAT(strAnswer, HasSubstr("Content-Type: video/mp4\r\n"));
    PutFile("./clip.mp4", BodyOf(strAnswer));
    const openMedia stMedia = OpenMedia("clip.mp4", nullptr);
    EXPECT_EQ(CountPackets("clip.mp4", EAudio::No), 450u);
    EXPECT_GE(stMedia.pStream->codecpar->extradata_size, 20) << "players need its parameter sets";
    EXPECT_EQ(strAnswer.find("mfra"), std::string::npos)
        << "a list that grows while a viewer stays";
    for (const char* pWrong : {"0", "-1", "1e3", "nan", "inf", "99999999", "1s", ""}) {
        Expect(strTarget + pWrong, 400);
    }
    Expect("/get?path=my%20cam&start=2024-03-05T10:00:00Z&duration=10", 404);
}

TEST_F(ServeUse, AClientOfThePlaybackInterfaceNeedsNoChange) {
    ImportFour();
    Serve();
    const std::string strCommand =
        SOURCE_PATH "/examples/playback_client.py http://127.0.0.1:" + std::to_string(m_nPort) +
        " 'my cam' 2024-03-05T07:00:00Z 2024-03-05T10:00:00Z clips >told";
    ASSERT_EQ(std::system(strCommand.c_str()), 0);
    std::size_t nPackets = 0, nClips = 0;
    for (const auto& entry : std::filesystem::directory_iterator("clips")) {
        nPackets += CountPackets(entry.path(), EAudio::No);
        ++nClips;
    }
    EXPECT_EQ(nClips, 2u) << GetFile("told");
    EXPECT_EQ(nPackets, 600u);
}

TEST_F(ServeUse, NumbersTellDisksCamerasAndRequests) {
    ImportFour();
    Serve();
    Get("/list");
    Get("/wp-login.php");
    // An answer is counted when it has been given.
    std::string strNumbers;
    for (int n = 0; n < 100 && strNumbers.find("\"other\"") == std::string::npos; ++n) {
        strNumbers = Get("/metrics");
    }
    for (const char* pLine :
         {"localstorage_disk_full{dir=\"disk\"} ", "localstorage_disk_days{dir=\"disk\"} 1\n",
          "localstorage_disk_oldest_day_timestamp_seconds{dir=\"disk\"} 1709593200.000\n",
          "localstorage_camera_files{camera=\"my cam\"} 4\n",
          "localstorage_camera_last_write_timestamp_seconds{camera=\"my cam\"} 17096256",
          "localstorage_http_requests_total{path=\"/list\",status=\"400\"} 1\n",
          "localstorage_http_requests_total{path=\"other\",status=\"404\"} 1\n",
          "localstorage_http_request_seconds_count{path=\"/list\"} 1\n"}) {
        EXPECT_THAT(strNumbers, HasSubstr(pLine));
    }
}

TEST_F(ServeUse, AClipIsDownloadedWhole) {
    ImportFour();
    std::filesystem::create_directory("room");
    Serve("--dir disk --temp-dir room");
    const std::string strTarget = "/get?path=my%20cam&format=mp4&start=2024-03-05T07:00:00Z";
    const std::string strAnswer = Get(strTarget + "&duration=18"), strBody = BodyOf(strAnswer);
    EXPECT_THAT(strAnswer, HasSubstr("Content-Length: " + std::to_string(strBody.size()) + "\r\n"));
    EXPECT_THAT(strAnswer, HasSubstr("attachment; filename=\"my_cam-2024-03-05_08_00_00.mp4\""));
    EXPECT_LT(strBody.find("moov"), strBody.find("mdat"));
    PutFile("./clip.mp4", strBody);
    EXPECT_EQ(CountPackets("clip.mp4", EAudio::No), 450u);
    Expect(strTarget, 400);
    Expect("/get?path=my%20cam&format=mp4&duration=9&start=2024-03-05T10:00:00Z", 404);
    std::filesystem::remove("room");  // nothing is left there
    Expect(strTarget + "&duration=18", 503);
}

TEST_F(ServeUse, ADiskThatIsGoneIsToldAndTheOtherOnesServe) {
    ImportFour();
    std::filesystem::create_directory("gone");
    Serve("--dir disk --dir gone");
    Expect("/healthz", 200);
    std::filesystem::remove("gone");
    Expect("/healthz", 503);
    EXPECT_THAT(Get("/list?path=my%20cam"), HasSubstr("Localstorage-Unreadable: 1\r\n"));
    Expect("/list?path=nobody", 503);
    EXPECT_EQ(GetJson("/api/status").size(), 2u);
}

TEST_F(ServeUse, AnAnswerFromWhichAFolderIsMissingSaysSo) {
    ImportFour();
    const std::string strFolder = "disk/RecordFile/20240306/my cam";
    PutFile(strFolder + "/20240306080000_20240306080006_1.mp4", "x");
    const CClosedFolder closed(strFolder);
    Serve();
    const std::pair<const char*, bool> ROWS[] = {
        {"/list?path=my%20cam", true},
        {"/list?path=my%20cam&end=2024-03-05T12:00:00Z", false},
        {"/get?path=my%20cam&start=2024-03-05T08:00:05Z&duration=86400", true},
        {"/get?path=my%20cam&start=2024-03-05T08:00:05Z&duration=1", false},
        {"/api/recordings", true},
        {"/api/timeline?day=2024-03-06", true},
        {"/api/timeline?day=2024-03-05", false},
        {"/api/cameras", true},
        {"/api/status", true},
        {"/api/days", false},
    };
    for (const auto& [pTarget, bMarked] : ROWS) {
        const std::string strHead = Get(pTarget).substr(0, 700);
        EXPECT_THAT(strHead, HasSubstr(" 200 OK\r\n")) << pTarget;
        EXPECT_EQ(strHead.find("Localstorage-Unreadable: 1\r\n") != std::string::npos, bMarked)
            << pTarget;
    }
    Expect("/list?path=my%20cam&start=2024-03-06T00:00:00Z", 503);
    EXPECT_EQ(GetJson("/api/status")[0]["unreadable"],
              json({{{"path", strFolder}, {"error", "Permission denied"}}}));
    EXPECT_THAT(Get("/metrics"), HasSubstr("disk_unreadable_folders{dir=\"disk\"} 1\n"));
}

TEST_F(ServeUse, KilledAtAnyMomentItHarmsNothing) {
    const std::string aTargets[] = {"/list?path=my%20cam", "/api/status",
                                    "/get?path=my%20cam&start=2024-03-05T07:00:00Z&duration=99",
                                    "/get?path=my%20cam&start=2024-03-05T07:00:00Z&duration=99"
                                    "&format=mp4"};
    ImportFour();
    std::filesystem::create_directory("room");
    ASSERT_EQ(std::system("cp -a disk before"), 0);
    std::mt19937 random(1);
    for (int n = 0; n < 10; ++n) {
        Serve("--dir disk --temp-dir room");
        std::vector<int> vSockets;
        for (const std::string& strTarget : aTargets) {
            vSockets.push_back(Send(m_nPort, "GET " + strTarget + " HTTP/1.0\r\n\r\n"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
        kill(m_stTool.nPid, SIGKILL);
        EXPECT_EQ(EndOf(std::exchange(m_stTool, {})).nCode, 128 + SIGKILL);
        m_nPort = 0;
        std::for_each(vSockets.begin(), vSockets.end(), close);
        EXPECT_TRUE(std::filesystem::is_empty("room"));
    }
    EXPECT_EQ(std::system("diff -r --no-dereference before disk"), 0);
}

}  // namespace
