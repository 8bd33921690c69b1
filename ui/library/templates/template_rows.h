#pragma once

// The catalogue's rows, one file per category, and the small pieces they are written with. Only the
// catalogue's own sources include this.

#include "ui/library/templates/template_catalogue.h"

namespace kd {

void appendTemplate(std::vector<TemplateInfo>& rows, const char* id, const char* name, const char* category,
                    double length, const char* description, std::vector<TemplateLayer> layers);
TemplateLayer withAdjust(TemplateLayer layer, std::function<void(Clip&, const Sequence&)> adjust);

// The three hooks: the credits' text rolls up through the picture; the two replay slots share a
// group, the second without sound.
void rollCredits(Clip& clip, const Sequence& sequence);
void joinReplayGroup(Clip& clip, const Sequence& sequence);
void joinSilentReplay(Clip& clip, const Sequence& sequence);

void appendIntrosTemplates(std::vector<TemplateInfo>& rows);
void appendOutrosTemplates(std::vector<TemplateInfo>& rows);
void appendSocialTemplates(std::vector<TemplateInfo>& rows);
void appendCelebrationsTemplates(std::vector<TemplateInfo>& rows);
void appendGamingTemplates(std::vector<TemplateInfo>& rows);
void appendStreamTemplates(std::vector<TemplateInfo>& rows);

}  // namespace kd
