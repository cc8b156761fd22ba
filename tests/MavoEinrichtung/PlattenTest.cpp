// The disk list: the mount table read, which mounts are offered, their names, free space and order.
#include <gtest/gtest.h>

#include "MavoEinrichtung/Einrichtung.hpp"
#include "MavoEinrichtung/Platten.hpp"
#include "Umfeld.hpp"
#include "support/Hilfen.hpp"

namespace mavo::einrichtung {
namespace {

namespace fs = std::filesystem;

// The mount table escapes blanks and backslashes as three octal digits: \040 is a space, \134 a
// backslash, \011 a tab, \012 a newline. The optional fields before the lone hyphen vary in number
// (one, two or none here), so the file system's fields are found by that hyphen and not by
// position.
TEST(Einhaengungen, LiestPfadUndNurLesenAusDerTabelle) {
  const std::string tabelle =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n"
      "40 22 0:50 / /media/anna/Meine\\040Filme rw,nosuid,nodev shared:7 master:1 - ext4 /dev/sdb1 rw\n"
      "41 22 0:51 / /media/anna/Nur ro,nosuid - iso9660 /dev/sr0 ro\n"
      "42 22 0:52 / /mnt/Super rw - ext4 /dev/sdc1 ro,data=ordered\n"
      "43 22 0:53 / /mnt/a\\134b\\011c\\012d rw - tmpfs tmpfs rw\n"
      "kaputte Zeile\n"
      "44 22 0:54 / /mnt/ohneTrenner rw ext4 /dev/sdd1 rw\n";
  // Nur is read-only by its mount options, Super only by the file system's options after the
  // hyphen. The root stays writable although errors=remount-ro ends in ro, so options count as
  // whole words. The line with too few fields and the one without the hyphen give no entry and do
  // not stop the reading.
  const std::vector<Einhaengung> erwartet = {{"/", false},
                                             {"/media/anna/Meine Filme", false},
                                             {"/media/anna/Nur", true},
                                             {"/mnt/Super", true},
                                             {"/mnt/a\\b\tc\nd", false}};
  EXPECT_EQ(liesEinhaengungen(tabelle), erwartet);
}

TEST(Platten, SicherungszielAnEinemDerDreiEintraege) {
  // One entry is enough, and its kind does not matter: the plist is made as a folder here. The
  // check before the entry is made shows that nothing is left from the previous name.
  for (const char* name : {"backup_manifest.plist", "Backups.backupdb", ".Backups.backupdb"}) {
    const auto wurzel = test::frischerOrdner("sicherung");
    EXPECT_FALSE(Einrichtung::istSicherungsziel(wurzel));
    fs::create_directories(wurzel / name);
    EXPECT_TRUE(Einrichtung::istSicherungsziel(wurzel)) << name;
  }
}

// A table that cannot be opened gives an empty list and no exception.
TEST(Platten, UnlesbareTabelleGibtKeinePlatten) {
  EXPECT_TRUE(platten("/gibt/es/nicht/mountinfo", "anna").empty());
}

TEST(Platten, NurAeussereBeschreibbarePlattenMitDenMeistenFreienBytesZuerst) {
  MAVO_IM_EIGENEN_NETZ();
  // /media and /mnt get a tmpfs of their own first, so nothing lands in the machine's folders.
  test::haengeEin("/media", "1m");
  test::haengeEin("/mnt", "1m");
  test::haengeEin("/media/anna/Meine Filme", "2m");
  test::haengeEin("/mnt/gross", "4m");
  // The largest of the mounts, so it would head the list if its backup folder did not keep it out.
  test::haengeEin("/mnt/sicherung", "8m");
  test::haengeEin("/mnt/klein", "1m");
  test::haengeEin("/mnt/auchklein", "1m");
  fs::create_directories("/mnt/gross/.mavo/library.json");  // a folder counts as well
  fs::create_directories("/mnt/sicherung/.Backups.backupdb");
  const auto tabelle = test::frischerOrdner("platten") / "mountinfo";
  // The table is written by hand, while free space comes from the real mounts above. Left out are
  // the system's mounts, /media itself, the read-only CD, the backup target, the disk of user
  // bert, and /mediathek, which merely begins with the same letters as /media. Nothing is mounted
  // at Weg, so its space cannot be read.
  mavo::test::schreibeDatei(tabelle,
                            "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                            "23 22 8:2 / /boot/efi rw,relatime shared:2 - vfat /dev/sda2 rw\n"
                            "24 22 0:40 / /media rw - tmpfs tmpfs rw\n"
                            "30 22 0:50 / /run/media/anna/Weg rw,nosuid shared:9 - ext4 /dev/sdc1 rw\n"
                            "31 24 0:51 / /media/anna/Meine\\040Filme rw,nosuid - tmpfs tmpfs rw\n"
                            "32 22 0:52 / /media/anna/CD ro,nosuid - iso9660 /dev/sr0 ro\n"
                            "33 22 0:53 / /mnt/sicherung rw - tmpfs tmpfs rw\n"
                            "34 22 0:54 / /mnt/klein rw - tmpfs tmpfs rw\n"
                            "35 22 0:55 / /run/media/bert/Fremd rw - ext4 /dev/sde1 rw\n"
                            "36 22 0:56 / /mnt/gross rw - tmpfs tmpfs rw\n"
                            "37 22 0:57 / /mnt/auchklein rw - tmpfs tmpfs rw\n"
                            "38 22 0:58 / /mediathek rw - ext4 /dev/sdf1 rw\n");
  const auto liste = platten(tabelle, "anna");
  std::vector<std::string> namen;
  for (const auto& k : liste) namen.push_back(k.name);
  // Equal free space keeps the table's order; a disk whose space cannot be read counts as 0.
  EXPECT_EQ(namen, (std::vector<std::string>{"gross", "Meine Filme", "klein", "auchklein", "Weg"}));
  ASSERT_EQ(liste.size(), 5u);
  EXPECT_EQ(liste[0].pfad, "/mnt/gross");
  EXPECT_TRUE(liste[0].hatMediathek);
  EXPECT_EQ(liste[1].pfad, "/media/anna/Meine Filme");
  EXPECT_FALSE(liste[1].hatMediathek);
  EXPECT_GT(*liste[0].freiBytes, *liste[1].freiBytes);
  EXPECT_EQ(liste[2].freiBytes, liste[3].freiBytes);
  EXPECT_EQ(liste[4].pfad, "/run/media/anna/Weg");
  // Unknown space stays empty in the entry; it is taken as 0 for the order only.
  EXPECT_EQ(liste[4].freiBytes, std::nullopt);
}

}  // namespace
}  // namespace mavo::einrichtung
