// record as a service: what its manager is told, and what a configuration that changes does.

#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>

#include "RunTool.h"

namespace {

/// The end of the manager's socket at which a service tells its states.
class CManager {
public:
    CManager() : m_nSocket(socket(AF_UNIX, SOCK_DGRAM, 0)) {
        sockaddr_un st{AF_UNIX, "notify"};
        const timeval stPatience{20, 0};
        setsockopt(m_nSocket, SOL_SOCKET, SO_RCVTIMEO, &stPatience, sizeof(stPatience));
        if (bind(m_nSocket, reinterpret_cast<sockaddr*>(&st), sizeof(st)) != 0) ADD_FAILURE();
        setenv("NOTIFY_SOCKET", fs::absolute("notify").c_str(), 1);
        setenv("WATCHDOG_USEC", "400000", 1);
    }
    ~CManager() {
        unsetenv("NOTIFY_SOCKET");
        unsetenv("WATCHDOG_USEC");
        close(m_nSocket);
    }

    void Await(const std::string& strState) const {
        char szText[256];
        for (ssize_t n = 1; n > 0;) {
            n = recv(m_nSocket, szText, sizeof(szText), 0);
            if (n > 0 && strState == std::string(szText, static_cast<std::size_t>(n))) return;
        }
        ADD_FAILURE() << "never told: " << strState;
    }

private:
    const int m_nSocket;
};

using Service = CToolTest;

void Configure(const std::string& strCameras, const std::string& strMore = "") {
    std::ofstream("c.toml") << "dir = 'disk'\njson = true\nretry = true\nkeep-days = 3\n"
                            << "metrics = 'numbers'\non-event = 'echo $LOCALSTORAGE_EVENT"
                               " $LOCALSTORAGE_CAMERA $LOCALSTORAGE_BYTES >>events'\n"
                            << strMore << strCameras;
}

TEST_F(Service, TakesOverWhatChangedAndDeletesWhatIsTooOld) {
    const std::string strOld = "disk/RecordFile/20200101/", strFile = "/20200101_080000.mp4";
    for (const char* pCamera : {"door", "yard"}) {
        PutFile(strOld + pCamera + strFile, "old");
        fs::last_write_time(strOld + pCamera + strFile,
                            fs::file_time_type::clock::now() - std::chrono::hours(24 * 1000));
    }
    const std::string strDoor = "[camera.door]\ninput = 'streams/h264.mp4'\n";
    Configure(strDoor + "[camera.yard]\ninput = 'rtsp://a:secret@127.0.0.1:9'\nkeep-days = 0\n");
    const CManager objManager;
    const runningTool stTool = StartTool("record --config c.toml", "out");
    objManager.Await("READY=1");
    objManager.Await("STATUS=1 of 2 cameras connected");
    Configure(strDoor + "[camera.yard]\nkeep-days = 0\n");
    kill(stTool.nPid, SIGHUP);
    objManager.Await("RELOADING=1");
    objManager.Await("READY=1");
    Configure(strDoor + "[camera.hall]\ninput = 'streams/h265.mp4'\n", "file-size = 8\n");
    kill(stTool.nPid, SIGHUP);
    objManager.Await("STATUS=2 of 2 cameras connected");
    objManager.Await("WATCHDOG=1");
    kill(stTool.nPid, SIGTERM);
    objManager.Await("STOPPING=1");

    const toolResult stEnd = EndOf(stTool);
    EXPECT_EQ(stEnd.nCode, 0) << stEnd.strErr;
    EXPECT_THAT(stEnd.strErr, HasSubstr("c.toml:9: input is missing; the config"));
    EXPECT_THAT(stEnd.strErr, HasSubstr("file-size cannot change while"));
    EXPECT_EQ((stEnd.strOut + stEnd.strErr + GetFile("numbers")).find("secret"), std::string::npos);
    EXPECT_FALSE(fs::exists(strOld + "door"));
    EXPECT_TRUE(fs::exists(strOld + "yard" + strFile));
    std::map<std::string, int> mEvents;
    for (const json& jsEvent : stEnd.Json()) {
        ++mEvents[jsEvent["event"].get<std::string>() + " " + jsEvent.value("camera", "")];
    }
    EXPECT_EQ(mEvents["ended door"], 1) << "a camera that did not change was touched";
    EXPECT_EQ(mEvents["ended yard"] + mEvents["ended hall"], 2);
    EXPECT_EQ(mEvents["deleted "], 1);
    EXPECT_THAT(GetFile("numbers"), HasSubstr("{camera=\"door\",state="));
    Configure(strDoor + "[camera.attic]\ninput = 'none'\n");
    EXPECT_EQ(Tool("status --config c.toml --json").Json().at(1)["state"], "never");
    fs::rename("disk", "pulled");
    EXPECT_EQ(Tool("status --config c.toml --json").Json().at(0)["missing"], true);
    fs::rename("pulled", "disk");
    for (const char* pEvent : {"created door\n", "deleted\n", "ended hall "}) {
        EXPECT_THAT(GetFile("events"), HasSubstr(pEvent));
    }
}

}  // namespace
