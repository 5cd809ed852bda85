#pragma once

// The system's own texts that are not plain ASCII, as GBK bytes. Source files are UTF-8, so each
// text is spelled with hex escapes; the comment above it gives the characters, and a test checks
// every constant against the conversion of those characters.

#include "text/text.h"

namespace quelvo {

// Labels of the result block.
// "◎标题："
inline const Text kTitleLabel{"\xA1\xF2\xB1\xEA\xCC\xE2\xA3\xBA"};
// "◎视频："
inline const Text kVideoLabel{"\xA1\xF2\xCA\xD3\xC6\xB5\xA3\xBA"};
// "◎音乐："
inline const Text kMusicLabel{"\xA1\xF2\xD2\xF4\xC0\xD6\xA3\xBA"};

// What the resolvers give when an item cannot be resolved.
// "解析失败"
inline const Text kShareFailure{"\xBD\xE2\xCE\xF6\xCA\xA7\xB0\xDC"};
// "解析失败！"
inline const Text kXiguaFailure{"\xBD\xE2\xCE\xF6\xCA\xA7\xB0\xDC\xA3\xA1"};

// Stands for a double quote in markers and patterns.
// "#引号"
inline const Text kQuoteMarker{"#\xD2\xFD\xBA\xC5"};
// Removed from titles before they become file names.
// "@抖音小助手"
inline const Text kDouyinHelperTag{"@\xB6\xB6\xD2\xF4\xD0\xA1\xD6\xFA\xCA\xD6"};
// The double-byte ideographic space.
// "　"
inline const Text kIdeographicSpace{"\xA1\xA1"};

// Failure texts of the page fetch that reports them by number.
// "700 当前系统不支持WinHttp服务!"
inline const Text kFail700{"700 \xB5\xB1\xC7\xB0\xCF\xB5\xCD\xB3\xB2\xBB\xD6\xA7\xB3\xD6WinHttp\xB7\xFE\xCE\xF1!"};
// "701 解析URL地址失败!"
inline const Text kFail701{"701 \xBD\xE2\xCE\xF6URL\xB5\xD8\xD6\xB7\xCA\xA7\xB0\xDC!"};
// "702 创建WinHttp会话失败!"
inline const Text kFail702{"702 \xB4\xB4\xBD\xA8WinHttp\xBB\xE1\xBB\xB0\xCA\xA7\xB0\xDC!"};
// "703 创建WinHttp连接失败!"
inline const Text kFail703{"703 \xB4\xB4\xBD\xA8WinHttp\xC1\xAC\xBD\xD3\xCA\xA7\xB0\xDC!"};
// "704 创建WinHttp请求失败!"
inline const Text kFail704{"704 \xB4\xB4\xBD\xA8WinHttp\xC7\xEB\xC7\xF3\xCA\xA7\xB0\xDC!"};
// "705 设置超时时间失败!"
inline const Text kFail705{"705 \xC9\xE8\xD6\xC3\xB3\xAC\xCA\xB1\xCA\xB1\xBC\xE4\xCA\xA7\xB0\xDC!"};
// "707 设置代理凭证失败!"
inline const Text kFail707{"707 \xC9\xE8\xD6\xC3\xB4\xFA\xC0\xED\xC6\xBE\xD6\xA4\xCA\xA7\xB0\xDC!"};
// "忽略错误/证书错误  失败！"
inline const Text kFailCertificate{"\xBA\xF6\xC2\xD4\xB4\xED\xCE\xF3/\xD6\xA4\xCA\xE9\xB4\xED\xCE\xF3  \xCA\xA7\xB0\xDC\xA3\xA1"};
// "708 禁止自动设置Cookies失败!"
inline const Text kFail708{"708 \xBD\xFB\xD6\xB9\xD7\xD4\xB6\xAF\xC9\xE8\xD6\xC3" "Cookies\xCA\xA7\xB0\xDC!"};
// "709 重定向设置失败!"
inline const Text kFail709{"709 \xD6\xD8\xB6\xA8\xCF\xF2\xC9\xE8\xD6\xC3\xCA\xA7\xB0\xDC!"};
// "710 设置协议头失败!"
inline const Text kFail710{"710 \xC9\xE8\xD6\xC3\xD0\xAD\xD2\xE9\xCD\xB7\xCA\xA7\xB0\xDC!"};
// "711 发送请求失败!"
inline const Text kFail711{"711 \xB7\xA2\xCB\xCD\xC7\xEB\xC7\xF3\xCA\xA7\xB0\xDC!"};
// "712 服务器未响应!"
inline const Text kFail712{"712 \xB7\xFE\xCE\xF1\xC6\xF7\xCE\xB4\xCF\xEC\xD3\xA6!"};
// "713 读取数据失败!"
inline const Text kFail713{"713 \xB6\xC1\xC8\xA1\xCA\xFD\xBE\xDD\xCA\xA7\xB0\xDC!"};

}  // namespace quelvo
