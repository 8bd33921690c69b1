#pragma once

// Where the people of a picture are: the D-FINE small detector (COCO classes, class 0 the person) run
// by ONNX Runtime on the picture stretched to 640 x 640. Boxes come back in shares of the picture,
// clipped to it, the surest first; nothing overlapping is suppressed.
//
// Thread: load before publishing; findPeople keeps no state and may run on several threads at once.

#include <QImage>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

namespace Ort {
struct Session;
}

namespace kd {

struct PersonBox {
  QRectF box;  // shares of the picture, inside the unit square, never empty
  float score = 0.0f;
};

class PersonFinder {
 public:
  PersonFinder();
  ~PersonFinder();
  PersonFinder(const PersonFinder&) = delete;
  PersonFinder& operator=(const PersonFinder&) = delete;

  // False with "The background removal model cannot be loaded: %1"; the finder is empty then.
  bool load(const QString& path, QString* error);
  bool isLoaded() const;
  // The people scoring at least threshold. Empty with "The background removal model is not loaded."
  // or "Background removal failed: %1" (the runtime's text, or "unexpected output shape").
  std::vector<PersonBox> findPeople(const QImage& picture, QString* error, float threshold) const;

 private:
  std::unique_ptr<Ort::Session> session_;
};

}  // namespace kd
