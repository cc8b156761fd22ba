// Invitation JSON form and expiry.
#include "MavoModel/Invitation.hpp"

namespace mavo::model {

// Builds an invitation, converts it to and from JSON and decides whether it has expired. Expiry is
// worked out on each call from createdAt and the given time; istAbgelaufen() does not change
// state. mergedAs is no constructor argument, so ausJson() sets it on the finished object.
Invitation::Invitation(std::string code, std::string libraryID, std::string libraryName, std::string fromHost,
                       Date createdAt, State state, std::optional<std::string> sharedFolder)
    : code(std::move(code)),
      libraryID(std::move(libraryID)),
      libraryName(std::move(libraryName)),
      fromHost(std::move(fromHost)),
      createdAt(createdAt),
      state(state),
      sharedFolder(std::move(sharedFolder)) {}

bool Invitation::istAbgelaufen(Date jetzt) const {
  // Only an invitation in state offen can expire; in any other state its age does not matter.
  if (state != State::offen) return false;
  // An age of exactly gueltigkeit is not yet expired.
  return sekundenZwischen(createdAt, jetzt) > gueltigkeit;
}

Invitation Invitation::ausJson(const Json& j) {
  objekt(j);
  // One key after the other, so that the first bad key in field order is the one reported.
  auto code = pflicht<std::string>(j, "code");
  auto libraryID = pflicht<std::string>(j, "libraryID");
  auto libraryName = pflicht<std::string>(j, "libraryName");
  auto fromHost = pflicht<std::string>(j, "fromHost");
  auto createdAt = pflicht<Date>(j, "createdAt");
  auto state = pflicht<State>(j, "state");
  auto sharedFolder = wahlweise<std::string>(j, "sharedFolder");
  // The values were read into locals because C++ leaves the evaluation order of arguments in
  // parentheses open.
  Invitation i(std::move(code), std::move(libraryID), std::move(libraryName), std::move(fromHost), createdAt,
               state, std::move(sharedFolder));
  i.mergedAs = wahlweise<std::string>(j, "mergedAs");
  return i;
}

Json Invitation::alsJson() const {
  Json j = Json::object();
  setze(j, "code", code);
  setze(j, "libraryID", libraryID);
  setze(j, "libraryName", libraryName);
  setze(j, "fromHost", fromHost);
  setze(j, "createdAt", createdAt);
  setze(j, "state", state);
  setze(j, "sharedFolder", sharedFolder);
  setze(j, "mergedAs", mergedAs);
  return j;
}

}  // namespace mavo::model
