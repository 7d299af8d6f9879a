// No desktop here has a "发送到" menu; the options that ask for it do not
// exist on this system, so nothing calls these.
#include "system/send_to.h"

std::expected<std::string, std::string> addSendToEntry() {
    return std::unexpected(std::string("这个系统没有“发送到”菜单"));
}

std::expected<RemovedSendToEntry, std::string> removeSendToEntry() {
    return std::unexpected(std::string("这个系统没有“发送到”菜单"));
}
