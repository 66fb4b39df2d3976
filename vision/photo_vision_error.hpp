#pragma once

#include <string>

namespace modaro::vision {

// A failure the program detects itself. Its description is exactly `message`.
struct PhotoVisionError {
    std::string message;
};

inline const std::string missingImagePath = "缺少图像路径";
inline const std::string unknownImageCommand = "未知图像指令";
inline const std::string missingCutoutArguments = "缺少抠图参数";
inline const std::string missingCardRegions = "缺少名卡范围";
inline const std::string invalidCardRegions = "名卡范围无效";
inline const std::string unreadableImage = "无法读取图像";
inline const std::string noSeparableSubject = "没有找到可分离的主体";
inline const std::string noSRGBColourSpace = "无法创建 sRGB 色彩空间";

} // namespace modaro::vision
