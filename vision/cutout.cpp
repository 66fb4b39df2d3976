/*
 * Builds the cutout matte. detectInstances runs the face and object detectors on a reduced copy
 * and seeds one person for each accepted face or faceless person box. It takes a person matte of
 * each seed's square and shares the grid among the seeds by distance to their body axes. It then
 * adds object boxes and plain-backdrop regions and composes labelled instances. coarseMatte picks
 * instances by mode, falling back to a whole-photo person matte. subjectMatte may replace that
 * matte with a salient or colour-segmented one, checks that the subject is large enough and
 * refines it.
 */
#include "vision/cutout.hpp"

#include "vision/subject_segmentation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace modaro::vision {

// Scales so the longer side equals limit and the aspect ratio stays: 4000 x 3000 with limit 1000
// gives factor 0.25 and 1000 x 750. Each side is kept at 1 or more, so a 5000 x 2 strip becomes
// 1000 x 1 instead of 1000 x 0.
std::pair<int, int> boundedSize(int width, int height, int limit) {
    const int longer = std::max(width, height);
    if (longer <= limit) {
        return {width, height};
    }
    const double factor = static_cast<double>(limit) / longer;
    return {std::max(1, static_cast<int>(std::lround(width * factor))),
            std::max(1, static_cast<int>(std::lround(height * factor)))};
}

// Face rectangles are normalized with y counted from the bottom, so the face's top in pixels is (1
// - maxY) times the height. The axis runs down from there at the face's centre. The face height,
// at least 1 pixel, is the distance unit: a face 0.05 tall on a 2000-pixel photo gives scale 100
// and an axis 800 pixels long.
PersonSeed seedFromFace(const DetectorRect& face, int photoWidth, int photoHeight) {
    const double faceHeight = face.height * photoHeight;
    const double top = (1.0 - face.maxY()) * photoHeight;
    // A standing adult is about eight face boxes tall.
    return {bodyRegionFromFace(face, photoWidth, photoHeight),
            (face.x + face.width / 2) * photoWidth, top, top + faceHeight * 8.0,
            std::max(faceHeight, 1.0)};
}

// Person boxes are normalized [x, y, width, height] from the top left. The axis spans the box's
// full height at its centre, and an eighth of that height is the unit, matching a face seed's unit
// for a standing adult.
PersonSeed seedFromPerson(const Box& person, int photoWidth, int photoHeight) {
    const double top = person[1] * photoHeight;
    const double bottom = (person[1] + person[3]) * photoHeight;
    return {bodyRegionFromPerson(person, photoWidth, photoHeight),
            (person[0] + person[2] / 2) * photoWidth, top, bottom,
            std::max((bottom - top) / 8.0, 1.0)};
}

// Distance to the nearest point of the vertical axis segment, in scale units: a point 200 pixels
// beside the axis and within its span, with scale 100, is 2.0 away; above axisTop the vertical gap
// counts too.
double axisDistance(const PersonSeed& seed, double x, double y) {
    const double nearestY = std::clamp(y, seed.axisTop, seed.axisBottom);
    return std::hypot(x - seed.axisX, y - nearestY) / seed.scale;
}

namespace {

// Half-open square: the left and top edges belong to the region, the right and bottom edges do
// not.
bool holds(const SquareRegion& region, double x, double y) {
    return x >= region.left && x < region.left + region.size && y >= region.top &&
           y < region.top + region.size;
}

// The look's value at a photo position inside its square, bilinear.
float lookAt(const std::vector<float>& look, const SquareRegion& region, double x, double y) {
    // Photo position to look-cell coordinates, with cell centres at half-integers; clamping
    // repeats the edge cells, so a point on the square's left edge gives u = -0.5, clamped to 0.
    const int n = personMatteInputSize;
    const double u = std::clamp((x - region.left) / region.size * n - 0.5, 0.0, n - 1.0);
    const double v = std::clamp((y - region.top) / region.size * n - 0.5, 0.0, n - 1.0);
    const int u0 = static_cast<int>(u), v0 = static_cast<int>(v);
    // The upper neighbour is capped so the last row and column do not read past the look.
    const int u1 = std::min(u0 + 1, n - 1), v1 = std::min(v0 + 1, n - 1);
    const double fu = u - u0, fv = v - v0;
    auto at = [&](int a, int b) {
        return look[static_cast<std::size_t>(b) * n + a];
    };
    return static_cast<float>((at(u0, v0) * (1 - fu) + at(u1, v0) * fu) * (1 - fv) +
                              (at(u0, v1) * (1 - fu) + at(u1, v1) * fu) * fv);
}

// An unchanged size returns a copy without resampling; otherwise the whole photo is warped to the
// new size.
Bitmap scaledPhoto(const Bitmap& photo, int width, int height) {
    if (photo.width == width && photo.height == height) {
        return photo;
    }
    return warp(photo, regionTransform(0, 0, photo.width, photo.height, width, height), width,
                height);
}

using Colour = std::array<std::uint8_t, 3>;

Colour colourAt(const Bitmap& picture, int x, int y) {
    return {picture.at(x, y, 0), picture.at(x, y, 1), picture.at(x, y, 2)};
}

float distance(const std::uint8_t* a, const Colour& b) {
    const float dr = float(a[0]) - b[0], dg = float(a[1]) - b[1], db = float(a[2]) - b[2];
    return std::sqrt(dr * dr + dg * dg + db * db);
}

// At most `limit` of the colours, evenly spread.
std::vector<Colour> thinned(const std::vector<Colour>& colours, std::size_t limit) {
    // Picks index i * size / limit, evenly spaced: with 1000 colours and limit 256, i = 1 gives 3
    // and i = 2 gives 7.
    if (colours.size() <= limit) {
        return colours;
    }
    std::vector<Colour> kept;
    for (std::size_t i = 0; i < limit; ++i) {
        kept.push_back(colours[i * colours.size() / limit]);
    }
    return kept;
}
constexpr std::size_t referenceColours = 256;

} // namespace

// Every grid cell's centre, mapped to photo pixels, goes to at most one seed: one whose look has
// the full size, whose square holds the point, and whose axis distance is within personReach and
// smallest. The strict comparison lets the earlier seed win a tie. Unowned cells keep the Matte's
// initial values. seeds and looks must be the same length and are indexed together.
std::vector<Matte> personCandidates(const std::vector<PersonSeed>& seeds,
                                    const std::vector<std::vector<float>>& looks, int photoWidth,
                                    int photoHeight, int gridWidth, int gridHeight) {
    const std::size_t lookSize =
        static_cast<std::size_t>(personMatteInputSize) * personMatteInputSize;
    std::vector<Matte> candidates(seeds.size(), Matte(gridWidth, gridHeight));
    for (int gy = 0; gy < gridHeight; ++gy) {
        const double y = (gy + 0.5) * photoHeight / gridHeight;
        for (int gx = 0; gx < gridWidth; ++gx) {
            const double x = (gx + 0.5) * photoWidth / gridWidth;
            // seeds.size() serves as "no owner" until a seed qualifies.
            std::size_t owner = seeds.size();
            double nearest = std::numeric_limits<double>::infinity();
            for (std::size_t i = 0; i < seeds.size(); ++i) {
                if (looks[i].size() != lookSize || !holds(seeds[i].region, x, y)) {
                    continue;
                }
                const double d = axisDistance(seeds[i], x, y);
                if (d <= personReach && d < nearest) {
                    nearest = d;
                    owner = i;
                }
            }
            if (owner < seeds.size()) {
                candidates[owner].at(gx, gy) = lookAt(looks[owner], seeds[owner].region, x, y);
            }
        }
    }
    return candidates;
}

// The distance to the nearest reference colour is mapped linearly between contrastLow (0) and
// contrastHigh (1); distances outside that span are clamped. An empty refs list leaves the
// distance infinite, which clamps to 1.
float contrastValue(const std::uint8_t* rgb, const std::vector<Colour>& refs) {
    float nearest = std::numeric_limits<float>::infinity();
    for (const auto& ref : refs) {
        nearest = std::min(nearest, distance(rgb, ref));
    }
    return std::clamp((nearest - contrastLow) / (contrastHigh - contrastLow), 0.0f, 1.0f);
}

Matte objectCandidate(const Bitmap& grid, const Box& box) {
    Matte matte(grid.width, grid.height);
    // The box is normalized [x, y, width, height]; floor and ceil make x0..x1 and y0..y1 cover
    // every cell the box touches, clamped to the grid.
    const int x0 = std::clamp(static_cast<int>(std::floor(box[0] * grid.width)), 0, grid.width);
    const int y0 = std::clamp(static_cast<int>(std::floor(box[1] * grid.height)), 0, grid.height);
    // Clamping x1 to at least x0 (and y1 to y0) makes an empty or inverted box cover no cells
    // instead of a negative span.
    const int x1 =
        std::clamp(static_cast<int>(std::ceil((box[0] + box[2]) * grid.width)), x0, grid.width);
    const int y1 =
        std::clamp(static_cast<int>(std::ceil((box[1] + box[3]) * grid.height)), y0, grid.height);
    // The margin is 15% of the box side, at least 2 cells: a box 40 cells wide gets 6.
    const int marginX = std::max(2, (x1 - x0) * 15 / 100);
    const int marginY = std::max(2, (y1 - y0) * 15 / 100);
    const int rx0 = std::max(0, x0 - marginX), ry0 = std::max(0, y0 - marginY);
    const int rx1 = std::min(grid.width, x1 + marginX), ry1 = std::min(grid.height, y1 + marginY);
    // The ring is the margin band outside the box; its colours stand for the background the object
    // is compared against.
    std::vector<Colour> ring;
    for (int y = ry0; y < ry1; ++y) {
        for (int x = rx0; x < rx1; ++x) {
            if (x < x0 || x >= x1 || y < y0 || y >= y1) {
                ring.push_back(colourAt(grid, x, y));
            }
        }
    }
    if (ring.empty()) {
        // The box fills the photo: nothing around it tells object from background.
        return matte;
    }
    const auto refs = thinned(ring, referenceColours);
    // Only cells inside the box get a contrast value; cells outside keep the Matte's initial
    // values.
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            matte.at(x, y) =
                contrastValue(&grid.rgb[(static_cast<std::size_t>(y) * grid.width + x) * 3], refs);
        }
    }
    return matte;
}

namespace {

// A backdrop's colour as a plane over the picture per channel (c = a + b x + d y): plain
// backdrops, sweeps and gentle gradients alike.
struct BackdropPlane {
    // coefficients[c] holds {a, b, d} for channel c.
    std::array<std::array<double, 3>, 3> coefficients{};

    Colour at(int x, int y) const {
        Colour colour{};
        for (int c = 0; c < 3; ++c) {
            const auto& k = coefficients[c];
            // Clamping before the cast keeps an extrapolated plane from wrapping past 0 or 255.
            colour[c] =
                static_cast<std::uint8_t>(std::clamp(k[0] + k[1] * x + k[2] * y, 0.0, 255.0));
        }
        return colour;
    }
};

struct BorderSample {
    int x, y;
    Colour colour;
};

// Least squares over the samples that `use` marks; nothing when they do not span a plane.
std::optional<BackdropPlane> fitPlane(const std::vector<BorderSample>& samples,
                                      const std::vector<bool>& use) {
    // Least squares through the normal equations: m sums the outer products of the basis (1, x,
    // y), v[c] sums the basis times channel c, and Cramer's rule solves each channel. Coefficient
    // k is det(m with column k replaced by v[c]) / det(m). Samples on one line, such as a single
    // row, or fewer than three samples give a singular m and no plane.
    double m[3][3] = {}, v[3][3] = {};
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (!use[i]) {
            continue;
        }
        const double basis[3] = {1.0, double(samples[i].x), double(samples[i].y)};
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k) {
                m[r][k] += basis[r] * basis[k];
            }
            for (int c = 0; c < 3; ++c) {
                v[c][r] += basis[r] * samples[i].colour[c];
            }
        }
    }
    const auto det3 = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double det = det3(m);
    if (std::abs(det) < 1e-9) {
        return std::nullopt;
    }
    BackdropPlane plane;
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 3; ++k) {
            double replaced[3][3];
            for (int r = 0; r < 3; ++r) {
                for (int j = 0; j < 3; ++j) {
                    replaced[r][j] = j == k ? v[c][r] : m[r][j];
                }
            }
            plane.coefficients[c][k] = det3(replaced) / det;
        }
    }
    return plane;
}

// How far a pixel is from the backdrop behind it; a shadow (the backdrop's own colour,
// darker) counts as backdrop.
float backdropDistance(const std::uint8_t* rgb, const Colour& backdrop) {
    // k scales the backdrop colour to best match the pixel. When the pixel is the backdrop
    // darkened by a factor between shadowDepth and 1, with little colour left over (within
    // shadowTint), it counts as backdrop. Example: backdrop (200,200,200) and pixel (100,100,100)
    // give k = 0.5 and nothing left over. A black backdrop (norm 0) skips the shadow test.
    double dot = 0, norm = 0;
    for (int c = 0; c < 3; ++c) {
        dot += double(rgb[c]) * backdrop[c];
        norm += double(backdrop[c]) * backdrop[c];
    }
    if (norm > 0) {
        const double k = dot / norm;
        if (k >= shadowDepth && k <= 1.0) {
            double off = 0;
            for (int c = 0; c < 3; ++c) {
                const double d = rgb[c] - k * backdrop[c];
                off += d * d;
            }
            if (std::sqrt(off) <= shadowTint) {
                return 0.0f;
            }
        }
    }
    return distance(rgb, backdrop);
}

} // namespace

std::vector<Matte> backdropCandidates(const Bitmap& grid, std::size_t minimumPixels) {
    // The border band is a fiftieth of the shorter side, at least one cell: a 400 x 300 grid gives
    // 6.
    const int band = std::max(1, std::min(grid.width, grid.height) / 50);
    std::vector<BorderSample> border;
    for (int y = 0; y < grid.height; ++y) {
        for (int x = 0; x < grid.width; ++x) {
            if (x < band || y < band || x >= grid.width - band || y >= grid.height - band) {
                border.push_back({x, y, colourAt(grid, x, y)});
            }
        }
    }
    if (border.empty()) {
        return {};
    }
    // Fit, then fit again to the samples near the first fit: a subject touching the edge
    // does not bend the backdrop.
    std::vector<bool> use(border.size(), true);
    auto plane = fitPlane(border, use);
    std::size_t inliers = 0;
    // Round 0 keeps the border samples within contrastLow of the first plane and refits when at
    // least three remain; round 1 recounts the samples against the refit. A failed refit ends the
    // loop with no plane.
    for (int round = 0; round < 2 && plane; ++round) {
        inliers = 0;
        for (std::size_t i = 0; i < border.size(); ++i) {
            use[i] = distance(border[i].colour.data(), plane->at(border[i].x, border[i].y)) <=
                     contrastLow;
            inliers += use[i];
        }
        if (round == 0 && inliers >= 3) {
            plane = fitPlane(border, use);
        }
    }
    // Too few border samples agree with the plane, so the edges are no single plain backdrop.
    if (!plane || inliers < plainBackdropShare * border.size()) {
        return {};
    }
    // contrast holds 0 where a cell matches the backdrop plane (or its shadow) and 1 where it
    // clearly differs.
    Matte contrast(grid.width, grid.height);
    for (int y = 0; y < grid.height; ++y) {
        for (int x = 0; x < grid.width; ++x) {
            const float d = backdropDistance(
                &grid.rgb[(static_cast<std::size_t>(y) * grid.width + x) * 3], plane->at(x, y));
            contrast.at(x, y) =
                std::clamp((d - contrastLow) / (contrastHigh - contrastLow), 0.0f, 1.0f);
        }
    }
    // A frame around a picture is no backdrop: the backdrop fills much of the photo.
    const auto backdropPixels = contrast.values.size() - subjectPixels(contrast);
    if (backdropPixels < backdropArea * contrast.values.size()) {
        return {};
    }
    // Connected regions (4-neighbours) of subject pixels.
    std::vector<int> component(contrast.values.size(), -1);
    struct Region {
        std::vector<std::size_t> pixels;
        int x0, y0, x1, y1;
    };
    std::vector<Region> regions;
    std::vector<std::size_t> stack;
    for (std::size_t start = 0; start < contrast.values.size(); ++start) {
        if (component[start] >= 0 || contrast.values[start] < 0.5f) {
            continue;
        }
        // The bounding box starts inverted (x0 = width, x1 = 0), so the first cell sets it.
        Region region{{}, grid.width, grid.height, 0, 0};
        const int id = static_cast<int>(regions.size());
        component[start] = id;
        stack.push_back(start);
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            stack.pop_back();
            region.pixels.push_back(i);
            const int x = static_cast<int>(i % grid.width), y = static_cast<int>(i / grid.width);
            region.x0 = std::min(region.x0, x);
            region.y0 = std::min(region.y0, y);
            region.x1 = std::max(region.x1, x);
            region.y1 = std::max(region.y1, y);
            const int nx[4] = {x - 1, x + 1, x, x};
            const int ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k) {
                if (nx[k] < 0 || ny[k] < 0 || nx[k] >= grid.width || ny[k] >= grid.height) {
                    continue;
                }
                const std::size_t j = static_cast<std::size_t>(ny[k]) * grid.width + nx[k];
                if (component[j] < 0 && contrast.values[j] >= 0.5f) {
                    component[j] = id;
                    stack.push_back(j);
                }
            }
        }
        regions.push_back(std::move(region));
    }
    // Regions below minimumPixels are dropped. The stable sort puts the largest first and keeps
    // scan order among equal sizes. The pointers stay valid because regions no longer changes.
    std::vector<const Region*> kept;
    for (const auto& region : regions) {
        if (region.pixels.size() >= minimumPixels) {
            kept.push_back(&region);
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Region* a, const Region* b) {
        return a->pixels.size() > b->pixels.size();
    });
    std::vector<Matte> candidates;
    for (const Region* region : kept) {
        // Within two cells of the bounding box, the cells below 0.5 copy their soft values as a
        // fringe; cells of other subject regions stay at the Matte's initial values.
        Matte matte(grid.width, grid.height);
        // The region itself and the soft fringe around it.
        for (int y = std::max(0, region->y0 - 2); y <= std::min(grid.height - 1, region->y1 + 2);
             ++y) {
            for (int x = std::max(0, region->x0 - 2); x <= std::min(grid.width - 1, region->x1 + 2);
                 ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * grid.width + x;
                if (contrast.values[i] < 0.5f) {
                    matte.values[i] = contrast.values[i];
                }
            }
        }
        for (const auto i : region->pixels) {
            matte.values[i] = contrast.values[i];
        }
        candidates.push_back(std::move(matte));
    }
    return candidates;
}

// Only looks that have the full size, are mostly subject over the face spot and total no more than
// maximumBodyFaces face areas of subject cells are accepted. pixel is photo pixels per look cell,
// so the face centre and its half-width are in cells. The spot's half-width is half the seed's
// scale, at least one cell.
bool plausibleLook(const std::vector<float>& look, const PersonSeed& seed) {
    const std::size_t n = personMatteInputSize;
    if (look.size() != n * n) {
        return false;
    }
    // The face's own place (a face height below the square's top, centred).
    const double pixel = seed.region.size / n;
    const double faceX = (seed.axisX - seed.region.left) / pixel;
    const double faceY = (seed.axisTop + seed.scale / 2 - seed.region.top) / pixel;
    const double half = std::max(1.0, seed.scale / 2 / pixel);
    double onFace = 0;
    int count = 0;
    std::size_t subject = 0;
    for (std::size_t y = 0; y < n; ++y) {
        for (std::size_t x = 0; x < n; ++x) {
            const float value = look[y * n + x];
            subject += value >= 0.5f;
            if (std::abs(x + 0.5 - faceX) <= half && std::abs(y + 0.5 - faceY) <= half) {
                onFace += value;
                ++count;
            }
        }
    }
    const double faceArea = (seed.scale / pixel) * (seed.scale / pixel);
    return count > 0 && onFace / count >= 0.5 && subject <= maximumBodyFaces * faceArea;
}

// A touching person shares at least one cell where both mattes reach 0.5. own counts region cells
// no touching person claims; theirs counts every cell any touching person claims, whether the
// region covers it or not. When own exceeds joinedShare times theirs, the region stays separate.
// Otherwise each unclaimed positive cell of the region goes to the touching person with the
// nearest axis, raising their value to the region's. seeds must be indexed like people.
bool joinTouchingPeople(const Matte& region, std::vector<Matte>& people,
                        const std::vector<PersonSeed>& seeds, int photoWidth, int photoHeight) {
    std::vector<std::size_t> touching;
    for (std::size_t p = 0; p < people.size(); ++p) {
        const auto& person = people[p];
        if (person.width != region.width || person.height != region.height) {
            continue;
        }
        for (std::size_t i = 0; i < region.values.size(); ++i) {
            if (region.values[i] >= 0.5f && person.values[i] >= 0.5f) {
                touching.push_back(p);
                break;
            }
        }
    }
    if (touching.empty()) {
        return false;
    }
    // Something held or worn is smaller than its wearer; a larger region (a floor, a wall)
    // only meets them.
    std::size_t own = 0, theirs = 0;
    for (std::size_t i = 0; i < region.values.size(); ++i) {
        const bool claimed = std::any_of(touching.begin(), touching.end(), [&](std::size_t p) {
            return people[p].values[i] >= 0.5f;
        });
        theirs += claimed;
        own += !claimed && region.values[i] >= 0.5f;
    }
    if (static_cast<double>(own) > joinedShare * static_cast<double>(theirs)) {
        return false;
    }
    for (int gy = 0; gy < region.height; ++gy) {
        const double y = (gy + 0.5) * photoHeight / region.height;
        for (int gx = 0; gx < region.width; ++gx) {
            const float value = region.at(gx, gy);
            if (value <= 0.0f) {
                continue;
            }
            const bool claimed = std::any_of(touching.begin(), touching.end(), [&](std::size_t p) {
                return people[p].at(gx, gy) >= 0.5f;
            });
            if (claimed) {
                continue;
            }
            const double x = (gx + 0.5) * photoWidth / region.width;
            std::size_t owner = touching.front();
            for (const auto p : touching) {
                // Strict less-than keeps the earliest touching person in a tie.
                if (axisDistance(seeds[p], x, y) < axisDistance(seeds[owner], x, y)) {
                    owner = p;
                }
            }
            people[owner].at(gx, gy) = std::max(people[owner].at(gx, gy), value);
        }
    }
    return true;
}

// A face seeds unless a person box holds it and its look found nobody; in that case the person box
// is left to seed instead. Faces beyond the end of foundSomeone still seed.
std::vector<bool> facesThatSeed(const std::vector<bool>& heldByAPerson,
                                const std::vector<bool>& foundSomeone) {
    std::vector<bool> seeds(heldByAPerson.size(), true);
    for (std::size_t i = 0; i < seeds.size() && i < foundSomeone.size(); ++i) {
        seeds[i] = !heldByAPerson[i] || foundSomeone[i];
    }
    return seeds;
}

InstanceObservation detectInstances(const Bitmap& photo, const CutoutModels& models,
                                    CutoutSteps* steps, const StepDone& stepDone) {
    // stepDone may be empty; every progress report goes through this check.
    const auto done = [&](const char* step) {
        if (stepDone) {
            stepDone(step);
        }
    };
    const auto [detectionWidth, detectionHeight] =
        boundedSize(photo.width, photo.height, cutoutDetectionSize);
    // The detectors see a copy whose longer side is at most cutoutDetectionSize; their normalized
    // results apply to the full photo unchanged.
    const Bitmap detection = scaledPhoto(photo, detectionWidth, detectionHeight);
    const auto faces = models.faces(detection);
    const auto objects = models.objects(detection);
    done("detectors");

    const auto people = boxesOf(objects, personLabel, personRegionConfidence);
    const auto [gridWidth, gridHeight] = boundedSize(photo.width, photo.height, instanceGridSize);
    const auto minimumPixels =
        static_cast<std::size_t>(std::max(1.0, minimumInstanceShare * gridWidth * gridHeight));
    // Warps the seed's square from the full photo into the matte model's input. An unconfirmed
    // look that fails plausibleLook is cleared, which personCandidates then skips.
    const auto lookOf = [&](const PersonSeed& seed, bool confirmed) {
        const auto& r = seed.region;
        auto look =
            models.personMatte(warp(photo,
                                    regionTransform(r.left, r.top, r.size, r.size,
                                                    personMatteInputSize, personMatteInputSize),
                                    personMatteInputSize, personMatteInputSize));
        if (!confirmed && !plausibleLook(look, seed)) {
            look.clear(); // a look of the wrong size counts as nothing
        }
        return look;
    };
    std::vector<PersonSeed> faceSeeds;
    std::vector<std::vector<float>> faceLooks;
    std::vector<bool> held;
    for (const auto& face : faces) {
        // A face counts as held when peopleWithoutFaces, given only this face, returns fewer
        // boxes, that is, when some person box goes with it.
        held.push_back(peopleWithoutFaces(people, {face}).size() < people.size());
        faceSeeds.push_back(seedFromFace(face, photo.width, photo.height));
        faceLooks.push_back(lookOf(faceSeeds.back(), held.back()));
    }
    std::vector<bool> foundSomeone;
    // This first pass over the face seeds alone only learns whether each look claimed at least
    // minimumPixels cells.
    for (const auto& candidate :
         personCandidates(faceSeeds, faceLooks, photo.width, photo.height, gridWidth, gridHeight)) {
        foundSomeone.push_back(subjectPixels(candidate) >= minimumPixels);
    }
    const auto seeding = facesThatSeed(held, foundSomeone);
    std::vector<PersonSeed> seeds;
    std::vector<std::vector<float>> looks;
    std::vector<DetectorRect> seedingFaces;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        if (seeding[i]) {
            seeds.push_back(faceSeeds[i]);
            looks.push_back(std::move(faceLooks[i]));
            seedingFaces.push_back(faces[i]);
        }
    }
    // Person boxes not matched to a seeding face become seeds, and their looks are taken without
    // the plausibility test.
    for (const auto& person : peopleWithoutFaces(people, seedingFaces)) {
        seeds.push_back(seedFromPerson(person, photo.width, photo.height));
        looks.push_back(lookOf(seeds.back(), true));
    }

    done("person mattes");
    // The second pass shares the grid among the final seeds: seeding faces first, then faceless
    // person boxes.
    auto candidates =
        personCandidates(seeds, looks, photo.width, photo.height, gridWidth, gridHeight);
    const Bitmap grid = scaledPhoto(photo, gridWidth, gridHeight);
    std::vector<Matte> loose;
    auto backdropRegions = backdropCandidates(grid, minimumPixels);
    const bool plainBackdrop = !backdropRegions.empty();
    // Backdrop regions that join touching people are merged into them; the others are added after
    // the objects.
    for (auto& region : backdropRegions) {
        if (!joinTouchingPeople(region, candidates, seeds, photo.width, photo.height)) {
            loose.push_back(std::move(region));
        }
    }
    // Composing keeps the candidates' order, so the people kept alone are the first labels.
    const auto personInstances =
        composeInstances(gridWidth, gridHeight, candidates, minimumPixels).allInstances.size();
    // Candidate order is people, then non-person objects at or above objectCandidateConfidence,
    // then loose backdrop regions.
    for (const auto& object : objects) {
        if (object.label != personLabel && object.confidence >= objectCandidateConfidence) {
            candidates.push_back(objectCandidate(grid, object.box));
        }
    }
    for (auto& region : loose) {
        candidates.push_back(std::move(region));
    }
    auto instances = composeInstances(gridWidth, gridHeight, candidates, minimumPixels);
    if (steps) {
        steps->seeds = seeds;
        steps->objects = objects;
        steps->personInstances = personInstances;
        steps->plainBackdrop = plainBackdrop;
    }
    done("instances");
    return instances;
}

std::variant<Matte, PhotoVisionError> coarseMatte(const Bitmap& photo, CutoutMode mode,
                                                  const CutoutModels& models, CutoutSteps* steps,
                                                  const StepDone& stepDone) {
    // A local record stands in when the caller passes no steps, so the flags below can always be
    // set.
    CutoutSteps local;
    CutoutSteps& s = steps ? *steps : local;
    s.instances = detectInstances(photo, models, &s, stepDone);
    const auto people = s.personInstances;
    s.chosen =
        mode == CutoutMode::person ? largestPerson(s.instances, people) : s.instances.allInstances;
    // choseAPerson holds only when exactly one label is chosen and it falls within the person
    // labels.
    s.choseAPerson = mode == CutoutMode::person && s.chosen.size() == 1 && s.chosen[0] <= people;
    s.startsFromSalientMatte = mode == CutoutMode::subject && people == 0;
    // Colour segmentation is planned only where subject mode found no person and the edges showed
    // no plain backdrop.
    s.segmentsSubjectByColour = s.startsFromSalientMatte && !s.plainBackdrop;
    if (!s.chosen.empty()) {
        return instancesMatte(s.instances, s.chosen);
    }
    // Subject mode returns this error here, but subjectMatte may still replace it with a salient
    // or segmented matte.
    if (mode == CutoutMode::subject) {
        return PhotoVisionError{noSeparableSubject};
    }
    // The person matte of the whole photo, squeezed into the model's square; stretched back
    // over the photo when refined.
    const int n = personMatteInputSize;
    Matte whole(n, n);
    whole.values = models.personMatte(
        warp(photo, regionTransform(0, 0, photo.width, photo.height, n, n), n, n));
    s.usedPersonFallback = true;
    s.choseAPerson = true;
    if (stepDone) {
        stepDone("whole-photo person matte");
    }
    // The fallback needs a full-size answer with at least minimumInstanceShare of its cells as
    // subject.
    if (whole.values.size() != static_cast<std::size_t>(n) * n ||
        subjectPixels(whole) < std::max<std::size_t>(1, minimumInstanceShare * n * n)) {
        return PhotoVisionError{noSeparableSubject};
    }
    return whole;
}

// Labels up to personInstances are the people kept alone by detectInstances; other labels are
// erased before the largest is chosen. With no person instances, the largest instance of any kind
// is chosen.
InstanceSet largestPerson(const InstanceObservation& observation, std::size_t personInstances) {
    if (personInstances == 0) {
        return largestInstance(observation);
    }
    InstanceObservation people = observation;
    std::erase_if(people.allInstances, [&](std::uint8_t label) { return label > personInstances; });
    return largestInstance(people);
}

namespace {

// The salient-object matte of the whole photo (squeezed into the model's square); nothing
// without the model or when it answers with the wrong size.
std::optional<Matte> salientMatteOf(const Bitmap& photo, const PersonMatteCall& model) {
    if (!model) {
        return std::nullopt;
    }
    const int n = salientMatteInputSize;
    Matte salient(n, n);
    salient.values =
        model(warp(photo, regionTransform(0, 0, photo.width, photo.height, n, n), n, n));
    if (salient.values.size() != static_cast<std::size_t>(n) * n) {
        return std::nullopt;
    }
    return salient;
}

// Subject mode's salient matte: the whole photo's, with a closer look at a small subject,
// or, where its subject runs into the frame, the photo's part of the view framed in grey
// (unless that view took the frame for the subject).
std::optional<Matte> salientSubjectMatte(const Bitmap& photo, const PersonMatteCall& model) {
    // The closer look is tried first and the grey-framed view only when there is none. Any answer
    // of the wrong size falls back to the whole-photo matte.
    auto whole = salientMatteOf(photo, model);
    if (!whole) {
        return whole;
    }
    if (const auto box = closerLook(*whole)) {
        const int n = salientMatteInputSize;
        const double w = photo.width, h = photo.height;
        Matte closer(n, n);
        closer.values = model(
            warp(photo,
                 regionTransform((*box)[0] * w, (*box)[1] * h, (*box)[2] * w, (*box)[3] * h, n, n),
                 n, n));
        if (closer.values.size() != static_cast<std::size_t>(n) * n) {
            return whole;
        }
        return withCloserLook(*whole, closer, *box, photo.width, photo.height);
    }
    if (!touchesTheFrame(*whole)) {
        return whole;
    }
    const int n = salientMatteInputSize;
    Matte framed(n, n);
    framed.values = model(framedInGrey(photo, n));
    if (framed.values.size() != static_cast<std::size_t>(n) * n) {
        return whole;
    }
    auto unframed = unframedMatte(framed);
    if (fillsTheFrame(unframed)) {
        return whole;
    }
    return unframed;
}

// The subject of a photo without a plain backdrop that the salient matte missed, re-drawn
// by colour at the segmentation's size from the detector's objects; nothing when the
// segmentation cannot decide.
std::optional<Matte> segmentedSubjectMatte(const Bitmap& photo,
                                           const std::vector<DetectedObject>& objects,
                                           const ColourSegmentation& segmentation) {
    // The photo is reduced to at most segmentationSide on its longer side; the trimap comes from
    // the detector objects' seed box, and an answer of another size is rejected.
    const auto [w, h] = boundedSize(photo.width, photo.height, segmentationSide);
    const auto decided =
        segmentation(scaledPhoto(photo, w, h), subjectTrimap(w, h, subjectSeedBox(objects)));
    if (!decided || decided->width != w || decided->height != h) {
        return std::nullopt;
    }
    return subjectRegions(*decided);
}

} // namespace

std::variant<Matte, PhotoVisionError> subjectMatte(const Bitmap& photo, CutoutMode mode,
                                                   const CutoutModels& models,
                                                   const StepDone& stepDone) {
    CutoutSteps steps;
    // An error held in coarse is checked only later, so the salient or segmented matte can still
    // supply a subject.
    auto coarse = coarseMatte(photo, mode, models, &steps, stepDone);
    if (steps.startsFromSalientMatte) {
        const auto salient = salientSubjectMatte(photo, models.salientMatte);
        if (stepDone) {
            stepDone("salient matte");
        }
        // A salient matte that holds a subject is kept, with the objects the detector is sure of
        // added.
        if (salient && holdsASubject(*salient)) {
            coarse = withSureObjects(*salient, steps.objects);
        } else if (steps.segmentsSubjectByColour && models.segmentation) {
            if (auto found = segmentedSubjectMatte(photo, steps.objects, models.segmentation)) {
                // The model, though it saw no subject of its own, still tells an answer
                // that kept the sky and dropped the rocket.
                if (salient && keepsTheBackground(*found, *salient)) {
                    return PhotoVisionError{noSeparableSubject};
                }
                coarse = softenedOutline(*found, segmentedEdgeRadius);
            }
            if (stepDone) {
                stepDone("segmentation");
            }
        }
    }
    // Reached with an error only when neither the salient nor the segmented matte replaced it.
    if (auto* error = std::get_if<PhotoVisionError>(&coarse)) {
        return *error;
    }
    // A chosen person is redrawn by segmentation, guided by the pose model, the body matte and the
    // whole-photo salient matte, and its outline is softened.
    if (steps.choseAPerson && models.segmentation) {
        const auto salient = salientMatteOf(photo, models.salientMatte);
        if (stepDone) {
            stepDone("salient matte");
        }
        coarse = softenedOutline(segmentedPersonMatte(std::get<Matte>(coarse), photo,
                                                      models.segmentation, models.pose,
                                                      models.bodyMatte, salient),
                                 segmentedEdgeRadius);
        if (stepDone) {
            stepDone("segmentation");
        }
    }
    // Person mode needs minimumInstanceShare of the matte; subject mode needs minimumSubjectShare.
    if (!separableSubject(std::get<Matte>(coarse), mode == CutoutMode::person
                                                       ? minimumInstanceShare
                                                       : minimumSubjectShare)) {
        return PhotoVisionError{noSeparableSubject};
    }
    // Refinement settings come from the photo's size, and the refined matte is the result.
    auto refined =
        refinedMatte(std::get<Matte>(coarse), photo, refinementFor(photo.width, photo.height));
    if (stepDone) {
        stepDone("refinement");
    }
    return refined;
}

} // namespace modaro::vision
