// A job's container, made here: Debian 12 (bookworm) from Debian's own packages, and for each
// job an overlay of its own on it, so that jobs do not leak into each other.
// run.cjs starts one for each job that names a container, and runs its steps inside.
'use strict';
const fs = require('fs');
const path = require('path');
const { spawn, spawnSync } = require('child_process');

const mirror = 'http://deb.debian.org/debian';

// The image a container: names, taken here as bookworm, or null for one this runner cannot make.
function bookwormImage(image) {
  return /^(docker\.io\/)?(library\/)?debian:(12|bookworm)([-.\w]*)?(@sha256:[0-9a-f]{64})?$/.test(image);
}

// The base, made on first use by `debootstrap --variant=minbase`, into WORK/bookworm, and kept.
// Returns its folder.
function base(work, say) {
  const folder = path.join(work, 'bookworm');
  if (fs.existsSync(folder)) return folder;
  const part = `${folder}.part`;
  fs.rmSync(part, { recursive: true, force: true });
  say(`making the container's base: debootstrap --variant=minbase bookworm (once; kept in ${folder})`);
  const made = spawnSync('debootstrap', ['--variant=minbase', 'bookworm', part, mirror], { stdio: ['ignore', 'inherit', 'inherit'] });
  if (made.status !== 0) throw new Error(`debootstrap failed (status ${made.status}); is the package debootstrap installed, and are we root?`);
  // The image has no package lists: none kept in the base either.
  spawnSync('sh', ['-c', 'rm -rf "$1"/var/lib/apt/lists/* "$1"/var/cache/apt/*.bin', 'strip', part]);
  fs.renameSync(part, folder);
  return folder;
}

// What makes a job's root the image's rather than debootstrap's, given the root ($1): the
// image's apt sources and settings, no apt lists (the image has none: a step must run apt-get
// update before it installs), and this machine's own certificate authorities.
// The image's apt sources are bookworm, bookworm-updates and bookworm-security, not the base's
// one line of bookworm.
const dress = `set -e
# No package lists, as the image has none (debootstrap keeps about 50 MB of them).
rm -rf "$1"/var/lib/apt/lists/* "$1"/var/cache/apt/*.bin
mkdir -p "$1/var/lib/apt/lists/partial"
# The image's apt sources (its updates and security suites too) and its apt settings for a
# container, in place of debootstrap's one line.
rm -f "$1/etc/apt/sources.list"
cat >"$1/etc/apt/sources.list.d/debian.sources" <<'SOURCES'
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
echo 'Acquire::Languages "none";' >"$1/etc/apt/apt.conf.d/docker-no-languages"
echo 'Acquire::GzipIndexes "true";' >"$1/etc/apt/apt.conf.d/docker-gzip-indexes"
echo 'Apt::AutoRemove::SuggestsImportant "false";' >"$1/etc/apt/apt.conf.d/docker-autoremove-suggests"
# This machine's own certificate authorities (a proxy's that stands between it and the internet,
# say), which ca-certificates adds to the container's bundle once a step installs it.
if [ -d /usr/local/share/ca-certificates ]; then
    mkdir -p "$1/usr/local/share/ca-certificates"
    cp -R /usr/local/share/ca-certificates/. "$1/usr/local/share/ca-certificates/"
fi
`;

// The job's root: an overlay on the base (the job's changes in its upper folder, the base never
// written). /proc, /sys (read-only), a small /dev (null, zero, full, random, urandom, tty, pts,
// shm), /tmp a tmpfs, /__w the job's work folder and /github/home its home, both folders of the
// run here. /etc/resolv.conf is copied from this machine.
// Unlike Docker: the network, the host name, the users and the cgroups are this machine's, and
// there are no seccomp or capability limits.
const mounts = `set -e
lower=$1 upper=$2 work=$3 root=$4 w=$5 home=$6 dress=$7
mount -t overlay overlay -o "lowerdir=$lower,upperdir=$upper,workdir=$work" "$root"
mount -t proc proc "$root/proc"
mount -t sysfs -o ro sysfs "$root/sys"
mount -t tmpfs -o mode=755,nosuid tmpfs "$root/dev"
for node in null zero full random urandom tty; do
    touch "$root/dev/$node"
    mount --bind "/dev/$node" "$root/dev/$node"
done
mkdir -p "$root/dev/pts" "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
ln -s pts/ptmx "$root/dev/ptmx"
mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
ln -s /proc/self/fd "$root/dev/fd"
ln -s /proc/self/fd/0 "$root/dev/stdin"
ln -s /proc/self/fd/1 "$root/dev/stdout"
ln -s /proc/self/fd/2 "$root/dev/stderr"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
mkdir -p "$root/__w" "$root/github/home"
mount --bind "$w" "$root/__w"
mount --bind "$home" "$root/github/home"
cp /etc/resolv.conf "$root/etc/resolv.conf"
sh -c "$dress" dress "$root"
echo ready
exec sleep infinity
`;

class Container {
  // FOLDER: the job's folder here; W and HOME: what /__w and /github/home are.
  constructor(baseFolder, folder, w, home) {
    this.base = baseFolder;
    this.folder = folder;
    this.root = path.join(folder, 'root');
    this.w = w;
    this.home = home;
  }

  // Entered as root, in a mount and PID namespace of its own that lives as long as the job (as a
  // container does between `docker exec`s).
  async start() {
    for (const d of ['upper', 'overlay-work', 'root']) fs.mkdirSync(path.join(this.folder, d), { recursive: true });
    this.process = spawn('unshare', ['--mount', '--pid', '--fork', '--kill-child', '--propagation', 'private', 'sh', '-c', mounts, 'mounts',
      this.base, path.join(this.folder, 'upper'), path.join(this.folder, 'overlay-work'), this.root, this.w, this.home, dress],
    { stdio: ['ignore', 'pipe', 'inherit'] });
    await new Promise((resolve, reject) => {
      let out = '';
      this.process.stdout.on('data', (d) => { out += d; if (out.includes('ready')) resolve(); });
      this.process.on('exit', (status) => reject(new Error(`the container could not be set up (status ${status})`)));
    });
    const children = fs.readFileSync(`/proc/${this.process.pid}/task/${this.process.pid}/children`, 'utf8').trim();
    this.inner = children.split(/\s+/)[0];
  }

  // The command line that runs ARGV inside, in CWD, with only ENV.
  command(argv, env, cwd) {
    const pairs = Object.entries(env).map(([k, v]) => `${k}=${v}`);
    return ['nsenter', '--target', this.inner, '--mount', '--pid', '--', 'chroot', this.root,
      '/usr/bin/env', '-i', ...pairs, '/bin/sh', '-c', 'cd "$0" && exec "$@"', cwd, ...argv];
  }

  // A path inside, as this machine sees it (only /__w and /github/home are shared).
  outside(inside) {
    if (inside === '/__w' || inside.startsWith('/__w/')) return this.w + inside.slice(4);
    if (inside === '/github/home' || inside.startsWith('/github/home/')) return this.home + inside.slice(12);
    return null;
  }

  stop() {
    if (this.process && this.process.exitCode === null) this.process.kill('SIGKILL');
  }

  // Stopped, and its own changes (the packages the job installed, …) removed: they would fill
  // the disk run after run. What the job left in /__w stays with the run.
  async remove() {
    if (this.process && this.process.exitCode === null && this.process.signalCode === null) {
      const gone = new Promise((resolve) => this.process.on('exit', resolve));
      this.stop();
      await gone;
    }
    fs.rmSync(this.folder, { recursive: true, force: true });
  }
}

module.exports = { Container, base, bookwormImage, dress };
