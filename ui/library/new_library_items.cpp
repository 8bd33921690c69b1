/*
 * Decides which library cards count as new: an id is new while it is in the fixed set of its MIME
 * type and its key is absent from the stored list. isNewLibraryItem joins the two tests, and
 * markLibraryItemSeen runs it as a guard before appending, so ids outside the sets are ignored and
 * a recorded item is not appended again. Only the fixed sets are kept in memory; the stored list
 * is read afresh on each check that gets that far.
 */
#include "ui/library/new_library_items.h"

#include <QSettings>
#include <QStringList>
#include <map>
#include <string>

namespace kd {

namespace {

const QString kSeenKey = QStringLiteral("library/usedNew");

QSet<QString> setOf(std::initializer_list<const char*> ids) {
  QSet<QString> set;
  for (const char* id : ids) set.insert(QString::fromLatin1(id));
  return set;
}

}  // namespace

const QSet<QString>& newLibraryItemIds(const char* mimeType) {
  // Built on the first call and kept until the program ends, so the returned references stay
  // valid. An id may stand in more than one set: "lightning" is both an effect and a transition.
  static const std::map<std::string, QSet<QString>> sets = {
      {"application/x-kadrelino-effect",
       setOf({"esports_vivid", "frozen", "sodium_night", "horror_green", "hdr_pop", "digicam_flash", "camcorder",
              "xray", "low_hp", "impact_frames", "liquid_chrome", "holo_foil", "topo_lines", "paper_cutout",
              "replay_cam", "security_cam", "code_rain", "lens_rain", "lens_dirt", "underwater", "tiny_planet",
              "cracked_screen", "lightning", "fire_edge", "frost", "blur_fill"})},
      {"application/x-kadrelino-transition",
       setOf({"fog_wipe", "feed_scroll", "echo_slide", "puzzle_fall", "hex_reveal", "poof", "portal", "comic_slam",
              "domino", "twist", "lens_bulge", "kaleido_spin", "planet_wrap", "flag_wave", "glass_blob",
              "glyph_decode", "neon_trace", "flash_stack", "flare_hit", "ray_burst", "lightning"})},
      {"application/x-kadrelino-title",
       setOf({"title_impact_slam", "title_gold_block", "title_countdown", "caption_jelly", "caption_glow",
              "social_hook_stack", "social_sale", "cine_stretch_reveal", "cine_coordinates", "game_caster",
              "game_versus", "game_stat_slam", "game_boss", "game_achievement", "retro_chrome", "retro_camcorder",
              "retro_sunset", "sport_match_day", "sport_record", "tech_hologram", "tech_no_signal", "fun_yummy",
              "fun_moon", "elegant_engraved", "letters_neon_flicker", "letters_orbit", "letters_split"})},
      {"application/x-kadrelino-element",
       setOf({"damage", "minimap", "ammo", "objective", "loot_beam", "rank", "keys", "button", "lockon", "coins",
              "bomb", "trophy", "cursor", "swipe_up", "chat", "follower", "poll", "censor", "day", "time_skip",
              "anger", "halo", "horns", "vs"})},
      {"application/x-kadrelino-template",
       setOf({"channel_trailer", "top_five", "how_to_steps", "expectation_reality", "day_in_life",
              "would_you_rather", "review_score", "word_slam", "then_vs_now", "new_video_teaser",
              "caught_on_camera", "velocity_edit", "multi_kill", "clutch_1hp", "boss_intro", "character_select",
              "versus_match", "loading_screen", "instant_replay", "match_stats", "rage_quit",
              "achievement_unlocked", "starting_soon", "be_right_back", "stream_highlight"})},
  };
  // Handed out by reference, so it has to outlive the call as well.
  static const QSet<QString> none;
  // A std::string must not be built from a null pointer, so null is answered before the lookup.
  if (!mimeType) return none;
  const auto found = sets.find(std::string(mimeType));
  return found == sets.end() ? none : found->second;
}

QString libraryItemSeenKey(const char* mimeType, const QString& id) {
  // The type is part of the key so that using the effect "lightning" leaves the transition with
  // the same id new.
  return QString::fromLatin1(mimeType ? mimeType : "") + QLatin1Char(' ') + id;
}

bool isNewLibraryItem(const char* mimeType, const QString& id) {
  // The set lookup comes first, so the settings are read only for ids that could be new.
  if (!newLibraryItemIds(mimeType).contains(id)) return false;
  return !QSettings().value(kSeenKey).toStringList().contains(libraryItemSeenKey(mimeType, id));
}

void markLibraryItemSeen(const char* mimeType, const QString& id) {
  if (!isNewLibraryItem(mimeType, id)) return;
  QSettings settings;
  QStringList seen = settings.value(kSeenKey).toStringList();
  seen.append(libraryItemSeenKey(mimeType, id));
  settings.setValue(kSeenKey, seen);
}

}  // namespace kd
