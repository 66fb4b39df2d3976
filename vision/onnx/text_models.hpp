#pragma once

#include "vision/onnx/onnx_model.hpp"
#include "vision/text_recognition.hpp"

#include <string>
#include <variant>

namespace modaro::vision {

// Model file names inside the models folder.
inline const std::string textDetectorModel = "ch_PP-OCRv4_det_infer.onnx";
inline const std::string textAngleModel = "ch_ppocr_mobile_v2.0_cls_infer.onnx";
inline const std::string textRecogniserModel = "ch_PP-OCRv4_rec_infer.onnx";
inline const std::string textCharacterList = "ppocr_keys_v1.txt";

// The text detector, angle classifier and recogniser on ONNX Runtime.
class OnnxTextModels final : public TextModels {
public:
    // Checks and loads the three models and the character list, or gives the error text.
    static std::variant<OnnxTextModels, std::string> load(OnnxRuntime& runtime);

    TextProbabilityMap detect(const Bitmap& picture) const override;
    std::vector<bool> upsideDown(const std::vector<Bitmap>& lines) const override;
    std::vector<Reading> read(const std::vector<Bitmap>& lines) const override;
    const CharacterList& characters() const override { return characters_; }

private:
    OnnxTextModels(OnnxModel detector, OnnxModel angle, OnnxModel recogniser,
                   CharacterList characters);
    OnnxModel detector_;
    OnnxModel angle_;
    OnnxModel recogniser_;
    CharacterList characters_;
};

} // namespace modaro::vision
