// GitHub's packages import their JSON schemas without `with { type: 'json' }`, as a bundler
// allows and Node does not: their JSON files are given to Node as modules that export them.
import { readFile } from 'node:fs/promises';

export async function load(url, context, next) {
  if (url.startsWith('file:') && url.endsWith('.json') && url.includes('/node_modules/@actions/')) {
    const json = await readFile(new URL(url), 'utf8');
    return { format: 'module', source: `export default ${json};`, shortCircuit: true };
  }
  return next(url, context);
}
