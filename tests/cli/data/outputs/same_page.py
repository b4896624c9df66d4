# Compares a browser's screenshot of an HTML page with the page's own image:
# both blurred a little (glyphs differ slightly between renderers), the
# share of pixels that differ clearly must be small and both must hold about
# the same ink. Prints one line per problem and "ok" when there is none.
import sys

from PIL import Image, ImageChops, ImageFilter, ImageStat

shot, page = (Image.open(path).convert("L") for path in sys.argv[1:3])
problems = []
if shot.size != page.size:
    problems.append(f"sizes {shot.size} and {page.size}")
    shot = shot.resize(page.size)
ink = [255 - ImageStat.Stat(image).mean[0] for image in (shot, page)]
if not 0.8 < ink[0] / max(ink[1], 1e-9) < 1.25:
    problems.append(f"ink {ink[0]:.2f} against {ink[1]:.2f}")
difference = ImageChops.difference(*(image.filter(ImageFilter.BoxBlur(3)) for image in (shot, page)))
differing = sum(1 for value in difference.getdata() if value > 40) / (page.size[0] * page.size[1])
if differing > 0.01:
    problems.append(f"{differing:.2%} of the pixels differ")
print("\n".join(problems) if problems else "ok")
